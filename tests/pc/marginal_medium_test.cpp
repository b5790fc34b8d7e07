// A marginal disk around a sound one: sectors that fail their first reads or at a seeded
// rate, weak sectors, sectors that store other data, and the fault list's own errors.
#include "pc/disk/marginal_medium.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <map>
#include <vector>

#include "pc/disk/disk_argument.h"
#include "pc/disk/disk_opener.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

using Sector = std::array<uint8_t, pc::kBiosSectorBytes>;
constexpr pc::DataRate kRate = pc::DataRate::k250kbps;
constexpr int kSectorsPerTrack = 9;

// The fixture's bytes go into a fixed-size array, which can be compared as a whole and used as a
// map key. The copy does not check lengths, so the fixture must give no more than
// kBiosSectorBytes.
Sector Pattern(int cylinder, int head, int number) {
  std::vector<uint8_t> bytes = fixtures::PatternSector(cylinder, head, number);
  Sector sector{};
  std::copy(bytes.begin(), bytes.end(), sector.begin());
  return sector;
}

// A sound 9-sector disk that holds what is written to it.
class SoundDisk : public pc::DiskMedium {
 public:
  uint8_t ReadSector(int cylinder, int head, uint8_t number, pc::DataRate,
                     std::span<uint8_t, pc::kBiosSectorBytes> data) override {
    if (number < 1 || number > kSectorsPerTrack) return pc::disk_status::kSectorNotFound;
    // Looking up with find keeps a read from adding an empty sector to the map. A sector not
    // written yet gives its pattern, so a fresh disk has known contents without storing them.
    auto written = sectors_.find({cylinder, head, number});
    const Sector sector = written != sectors_.end() ? written->second : Pattern(cylinder, head, number);
    std::copy(sector.begin(), sector.end(), data.begin());
    return pc::disk_status::kOk;
  }
  uint8_t WriteSector(int cylinder, int head, uint8_t number, pc::DataRate,
                      std::span<const uint8_t, pc::kBiosSectorBytes> data) override {
    if (number < 1 || number > kSectorsPerTrack) return pc::disk_status::kSectorNotFound;
    // The first write to a place creates its entry. The span is exactly one sector long, so
    // nothing of the former contents is left.
    std::copy(data.begin(), data.end(), sectors_[{cylinder, head, number}].begin());
    return pc::disk_status::kOk;
  }
  uint8_t FormatTrack(int, int, pc::DataRate, std::span<const pc::SectorAddress>) override {
    return pc::disk_status::kOk;
  }
  pc::SaveOutcome Save(std::string*) override { return pc::SaveOutcome::kSaved; }

 private:
  std::map<std::tuple<int, int, int>, Sector> sectors_;
};

// A list that does not parse fails the test here, but the function still has to return a medium,
// so it goes on with default faults. ASSERT_TRUE cannot be used, as it returns without a value.
pc::MarginalMedium Marginal(const std::string& faults_text) {
  std::string error;
  std::optional<pc::DiskFaults> faults = pc::ParseDiskFaults(faults_text, &error);
  EXPECT_TRUE(faults) << error;
  return pc::MarginalMedium(std::make_unique<SoundDisk>(), faults.value_or(pc::DiskFaults{}));
}

struct Read {
  uint8_t status;
  Sector data;
};
// The result starts zeroed, so data the medium leaves unset compare as zeros and not as leftovers
// of an earlier read.
Read ReadOnce(pc::DiskMedium& disk, int cylinder, int head, int number) {
  Read read{};
  read.status = disk.ReadSector(cylinder, head, static_cast<uint8_t>(number), kRate, read.data);
  return read;
}

struct CountedCase {
  const char* name;
  const char* faults;
  int cylinder, head, number;
  std::vector<uint8_t> statuses;  // of its reads, one after the other
};

// The expected statuses follow one sector through reads in a row: with "fails 3", reads 1 to 3
// give 10h and reads 4 and 5 give 00h.
TEST(MarginalMediumTest, SectorsFailTheirFirstReadsThenReadGood) {
  const CountedCase cases[] = {
      {"fails 3 reads good on the 4th", "0/0/3 fails 3", 0, 0, 3, {0x10, 0x10, 0x10, 0x00, 0x00}},
      {"with its own status", "# a comment\n\n2/1/9 fails 2 status 04h  # not found", 2, 1, 9, {0x04, 0x04, 0x00}},
      {"fails 0 never fails", "0/0/3 fails 0", 0, 0, 3, {0x00, 0x00}},
      {"a whole track", "5/1 fails 1", 5, 1, 7, {0x10, 0x00}},
      {"the sector's own line wins", "5/1 fails 2\n5/1/7 fails 0", 5, 1, 7, {0x00}},
      {"other sectors of the track still fail", "5/1 fails 2\n5/1/7 fails 0", 5, 1, 6, {0x10, 0x10, 0x00}},
      {"another sector is sound", "0/0/3 fails 3", 0, 0, 4, {0x00}},
      {"the disk's own failure stays", "0/0/10 fails 0", 0, 0, 10, {0x04}},
  };
  for (const CountedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new disk for each case, as the count of failures used up lives in the medium and must not
    // carry over.
    pc::MarginalMedium disk = Marginal(c.faults);
    for (uint8_t expected : c.statuses) {
      Read read = ReadOnce(disk, c.cylinder, c.head, c.number);
      ASSERT_EQ(read.status, expected);
      // A good read gives the data; a CRC error gives them wrong somewhere.
      if (expected == 0x00) {
        EXPECT_EQ(read.data, Pattern(c.cylinder, c.head, c.number));
      } else if (expected == 0x10) {
        EXPECT_NE(read.data, Pattern(c.cylinder, c.head, c.number));
      }
    }
  }
}

// Each call makes its own medium, so the sequence of failures starts from the seed again and two
// calls can be compared read for read.
std::vector<uint8_t> Statuses(const std::string& faults, int reads) {
  pc::MarginalMedium disk = Marginal(faults);
  std::vector<uint8_t> statuses;
  for (int i = 0; i < reads; ++i) statuses.push_back(ReadOnce(disk, 1, 0, 2).status);
  return statuses;
}

TEST(MarginalMediumTest, RateFailsAsOftenAsAskedTheSameWayForTheSameSeed) {
  const int kReads = 400;
  const std::vector<uint8_t> first = Statuses("seed 7\n1/0/2 rate 0.25", kReads);
  // The seed line counts for the whole list, even when it comes after the place it affects.
  EXPECT_EQ(Statuses("1/0/2 rate 0.25\nseed 7", kReads), first);
  EXPECT_NE(Statuses("seed 8\n1/0/2 rate 0.25", kReads), first);
  // A rate of 0.25 over 400 reads should fail about 100 times. The bounds, 50 and 150, leave wide
  // room for chance, and the fixed seed gives the same count in each run.
  const auto failed = std::count(first.begin(), first.end(), 0x10);
  EXPECT_GT(failed, kReads / 8);
  EXPECT_LT(failed, kReads * 3 / 8);
  EXPECT_EQ(Statuses("1/0/2 rate 0", 50), std::vector<uint8_t>(50, 0x00));
  EXPECT_EQ(Statuses("1/0/2 rate 1 status 02h", 50), std::vector<uint8_t>(50, 0x02));
  EXPECT_EQ(Statuses("seed 7\n1/0/2 rate .25", kReads), first) << "the same probability written without its 0";
}

TEST(MarginalMediumTest, AWeakSectorVariesButReadsRightMostOften) {
  // A sector may have a fails line and a weak line together. The one counted failure is used up
  // first, so the loop below sees nine good reads.
  pc::MarginalMedium disk = Marginal("seed 3\n0/1/4 fails 1\n0/1/4 weak");
  EXPECT_EQ(ReadOnce(disk, 0, 1, 4).status, 0x10);
  // Counts how often each distinct version of the data came back.
  std::map<Sector, int> seen;
  for (int i = 0; i < 9; ++i) {
    Read read = ReadOnce(disk, 0, 1, 4);
    ASSERT_EQ(read.status, 0x00);
    if (i == 0) {
      EXPECT_EQ(read.data, Pattern(0, 1, 4)) << "the first good read is right";
    }
    ++seen[read.data];
  }
  // More than two versions means the right data and at least two different wrong ones.
  EXPECT_GT(seen.size(), 2u) << "the changed reads differ from one another";
  auto most = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_EQ(most->first, Pattern(0, 1, 4));
  // Of the nine good reads six are right, so the other three were changed. Reading several times
  // and taking the commonest version therefore recovers the data.
  EXPECT_EQ(most->second, 6);
}

TEST(MarginalMediumTest, AWrongWritingSectorReadsBackOtherData) {
  pc::MarginalMedium disk = Marginal("3/0/2 writes-wrong");
  Sector given;
  given.fill(0x5A);
  const std::vector<uint8_t> run(2 * pc::kBiosSectorBytes, 0x5A);
  size_t done = 0;
  // The write reports success for both sectors although sector 2 stores something else; the fault
  // shows when the sector is read back.
  ASSERT_EQ(disk.WriteSectors(3, 0, 1, kRate, run, &done), 0x00);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(ReadOnce(disk, 3, 0, 1).data, given);
  Read wrong = ReadOnce(disk, 3, 0, 2);
  EXPECT_EQ(wrong.status, 0x00);
  EXPECT_NE(wrong.data, given);
  EXPECT_GE(std::count(wrong.data.begin(), wrong.data.end(), 0x5A), 508) << "a few bytes differ";
}

// One multi-sector read: done is the number of good sectors before the one that gave status, or
// the full count if none failed.
struct RunCase {
  uint8_t first;
  size_t sectors;
  uint8_t status;
  size_t done;
};

TEST(MarginalMediumTest, ARunStopsAtTheFirstFailingSectorAndReadsNoFurther) {
  // All runs share this disk and their order matters, as each failure is used up by the run that
  // meets it. The first run gets sectors 1 to 3 and stops at 4; the second passes 4 and stops at 6
  // with five done; the third reads all nine.
  pc::MarginalMedium disk = Marginal("0/0/4 fails 1\n0/0/6 fails 1");
  const RunCase runs[] = {
      {1, 9, 0x10, 3},   // stops at 4: 6 is not reached
      {1, 9, 0x10, 5},   // 4 reads good now; 6 fails its first read
      {1, 9, 0x00, 9},
      {7, 5, 0x04, 3},   // the disk's own end of track
  };
  for (const RunCase& run : runs) {
    std::vector<uint8_t> data(run.sectors * pc::kBiosSectorBytes);
    // No run can give 99, so a call that leaves done unset is noticed.
    size_t done = 99;
    EXPECT_EQ(disk.ReadSectors(0, 0, run.first, kRate, data, &done), run.status) << int(run.first);
    EXPECT_EQ(done, run.done);
    // Sectors past done are not compared, as the run gave no good data for them.
    for (size_t i = 0; i < done; ++i) {
      const Sector right = Pattern(0, 0, run.first + static_cast<int>(i));
      EXPECT_TRUE(std::equal(right.begin(), right.end(), data.begin() + i * pc::kBiosSectorBytes));
    }
  }
}

TEST(MarginalMediumTest, AMalformedListIsRefusedWithItsLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"0/0/3 fails x", "line 1: fails takes a whole number"},
      {"\n0/2/3 fails 1", "line 2: \"0/2/3\" is no C/H or C/H/S"},
      {"0/0/3/1 weak", "line 1: \"0/0/3/1\" is no C/H"},
      {"seed 1\nseed 2", "line 2: the seed is given already (line 1)"},
      {"seed -1", "line 1: expected seed N"},
      {"0/0/3 weak\n0/0/3 weak", "line 2: 0/0/3 has a weak line already (line 1)"},
      {"0/0/3 fails 1\n0/0/3 rate 0.5", "line 2: 0/0/3 has a fails or rate line already (line 1)"},
      {"0/0/3 rate 1.5", "line 1: rate takes a probability from 0 to 1"},
      {"0/0/3 rate -0.1", "line 1: rate takes a probability from 0 to 1"},
      {"0/0/3 rate 1e-1", "line 1: rate takes a probability from 0 to 1"},
      {"0/0/3 rate .", "line 1: rate takes a probability from 0 to 1"},
      {"0/0/3 fails 1 status 03h", "line 1: status is one of 02h"},
      {"0/0/3 fails 1 status", "line 1: expected fails N [status XXh]"},
      {"0/0/3 melts", "line 1: unknown fault \"melts\""},
      {"0/0/3", "line 1: a place needs its fault"},
      {"0/0/3 weak please", "line 1: weak takes nothing after it"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(pc::ParseDiskFaults(text, &error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
  }
}

class FaultsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Clearing the folder first
    // removes what an earlier process with the same id may have left.
    folder_ = std::filesystem::temp_directory_path() / ("trackdup_faults_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

TEST_F(FaultsFileTest, ADiskWithFaultsReadsThroughThemAndABadListKeepsItOut) {
  fixtures::WriteRawImage(PathOf("disk.img"), fixtures::Format::k720K);
  harness::PcHarness::WriteFile(PathOf("f,x.txt"), "0/0/1 fails 1\n");
  std::string error;
  // Commas separate the options of a disk argument, so a comma within a file name is written
  // twice: "f,,x.txt" names the file "f,x.txt".
  std::optional<pc::DiskSpec> parsed = pc::ParseDiskSpec(PathOf("disk.img") + ",ro,faults=" + PathOf("f,,x.txt"), &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->faults, PathOf("f,x.txt"));
  // Parsing the argument just carries the list's path; the list is read when the disk is opened,
  // which is why the bad lists below are refused by OpenDisk.
  std::optional<pc::OpenedDisk> opened = pc::OpenDisk(*parsed, std::nullopt, &error);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(opened->form, "raw image, with the faults of \"" + PathOf("f,x.txt") + "\"");
  EXPECT_EQ(ReadOnce(*opened->medium, 0, 0, 1).status, 0x10);
  Read second = ReadOnce(*opened->medium, 0, 0, 1);
  EXPECT_EQ(second.status, 0x00);
  EXPECT_EQ(second.data, Pattern(0, 0, 1));

  EXPECT_FALSE(pc::ParseDiskSpec("disk.img,faults=", &error));
  EXPECT_NE(error.find("faults= needs the file"), std::string::npos) << error;

  harness::PcHarness::WriteFile(PathOf("bad.txt"), "0/0/1 fails 1\n0/0/1 twice\n");
  // One byte over the limit of 65536. Blank lines are valid in a list, so the size alone is the
  // reason to refuse it.
  harness::PcHarness::WriteFile(PathOf("big.txt"), std::string(64 * 1024 + 1, '\n'));
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
  const std::pair<std::string, std::string> refused[] = {
      {"bad.txt", "\"" + PathOf("bad.txt") + "\" line 2: unknown fault \"twice\""},
      {"big.txt", "\"" + PathOf("big.txt") + "\" is larger than 65536 bytes"},
      {"pipe", "\"" + PathOf("pipe") + "\" is a FIFO (a pipe), not a file"},
      {"none.txt", "\"" + PathOf("none.txt") + "\": No such file or directory"},
  };
  for (const auto& [name, message] : refused) {
    // Just the list changes; the image is the one that opened above, so a refusal comes from the
    // list.
    parsed->faults = PathOf(name);
    EXPECT_FALSE(pc::OpenDisk(*parsed, std::nullopt, &error)) << name;
    // Searching backwards from position 0 can match at the start alone, so the error must begin
    // with the message.
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

}  // namespace
