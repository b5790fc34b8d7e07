// The rescue of marginal disks held in memory: what each pass reads, how weak sectors are
// told, that a stopped rescue goes on to the same image an unstopped one makes, the
// refusals, the raw image's mapfile as ddrescuelog reads it, and the files a FAT disk lost.
#include "app/disk_tools/rescue_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/disk_tools/rescue_report.h"
#include "e2e/process_helpers.h"
#include "pc/disk/imagedisk_format.h"
#include "pc/disk/marginal_medium.h"
#include "support/disk_fixtures.h"
#include "support/mtools_disk.h"

namespace {

using namespace app::disk_tools;
// Runs the rescue engine on 360K disks held in memory and compares its run record, its requests
// and the saved image with the source bytes. The disk is usually a stack: MemoryDisk holds the
// true bytes, a marginal medium around it makes chosen sectors fail or vary, and CountingDisk
// outside counts what the engine asks for. How often a sector has failed is kept in the disk
// object, so a test that resumes a rescue hands over the same object, and one that wants fresh
// faults makes a new one. Sectors are indexed from 0 in raw order: cylinder, head, number.
constexpr DiskShape k360K{40, 2, 9, pc::DataRate::k250kbps};
// A fixed start; with the fixed clock in Options it keeps the time of day from making two images
// differ.
constexpr std::time_t kStarted = 1798800000;

// A sound disk of the geometry, its sectors in memory in raw order; `unformatted` tracks
// have no sector IDs.
class MemoryDisk : public pc::DiskMedium {
 public:
  // Takes its own copy of the bytes, so the test's source stays as the measure. The tracks in the
  // set are numbered cylinder x 2 + head.
  MemoryDisk(std::vector<uint8_t> bytes, std::set<int> unformatted = {})
      : bytes_(std::move(bytes)), unformatted_(std::move(unformatted)) {}
  uint8_t ReadSector(int cylinder, int head, uint8_t number, pc::DataRate,
                     std::span<uint8_t, pc::kBiosSectorBytes> data) override {
    const int track = cylinder * k360K.heads + head;
    // Tested before the sector number, so a track without IDs gives its own status for whatever
    // sector is asked, unlike a number that is absent from a formatted track.
    if (unformatted_.count(track)) return pc::disk_status::kAddressMarkNotFound;
    if (cylinder >= k360K.cylinders || number < 1 || number > k360K.sectors) return pc::disk_status::kSectorNotFound;
    // Sector numbers start at 1. For 7/1/5 the track is 15, the index 15 x 9 + 4 = 139 and the
    // offset 139 x 512 = 71168.
    std::copy_n(bytes_.begin() + (size_t(track) * k360K.sectors + number - 1) * 512, 512, data.begin());
    return pc::disk_status::kOk;
  }
  // The source refuses writing and formatting, so no test can pass with a changed source disk.
  uint8_t WriteSector(int, int, uint8_t, pc::DataRate, std::span<const uint8_t, pc::kBiosSectorBytes>) override {
    return pc::disk_status::kWriteProtected;
  }
  uint8_t FormatTrack(int, int, pc::DataRate, std::span<const pc::SectorAddress>) override {
    return pc::disk_status::kWriteProtected;
  }
  pc::SaveOutcome Save(std::string*) override { return pc::SaveOutcome::kSaved; }
  // 0 tells that the track has no sectors at all, which is how a rescue can leave it out of its
  // retries.
  std::optional<int> SectorsOnTrack(int cylinder, int head) override {
    return unformatted_.count(cylinder * k360K.heads + head) ? 0 : k360K.sectors;
  }

 private:
  std::vector<uint8_t> bytes_;
  std::set<int> unformatted_;
};

// The requests the rescue makes, around the marginal disk.
class CountingDisk : public pc::DiskMedium {
 public:
  explicit CountingDisk(std::unique_ptr<pc::DiskMedium> disk) : disk_(std::move(disk)) {}
  uint8_t ReadSector(int cylinder, int head, uint8_t number, pc::DataRate rate,
                     std::span<uint8_t, pc::kBiosSectorBytes> data) override {
    // Counted before the read, so failed requests count as well.
    ++sector_reads[(cylinder * k360K.heads + head) * k360K.sectors + number - 1];
    return disk_->ReadSector(cylinder, head, number, rate, data);
  }
  uint8_t ReadSectors(int cylinder, int head, uint8_t first, pc::DataRate rate, std::span<uint8_t> data,
                      size_t* done) override {
    // One count for each request of a run, however many sectors it delivers. The inner disk serves
    // the run by itself, so its sectors do not appear in sector_reads.
    ++track_reads[cylinder * k360K.heads + head];
    return disk_->ReadSectors(cylinder, head, first, rate, data, done);
  }
  uint8_t WriteSector(int c, int h, uint8_t n, pc::DataRate r, std::span<const uint8_t, pc::kBiosSectorBytes> d) override {
    return disk_->WriteSector(c, h, n, r, d);
  }
  uint8_t FormatTrack(int c, int h, pc::DataRate r, std::span<const pc::SectorAddress> s) override {
    return disk_->FormatTrack(c, h, r, s);
  }
  pc::SaveOutcome Save(std::string* message) override { return disk_->Save(message); }
  std::optional<int> SectorsOnTrack(int cylinder, int head) override { return disk_->SectorsOnTrack(cylinder, head); }

  // Looking up a key with [] adds it with 0, so a sector or track that was not asked for compares
  // as 0 reads.
  std::map<int, int> sector_reads, track_reads;  // by sector index and by track

 private:
  std::unique_ptr<pc::DiskMedium> disk_;
};

// Builds the disk in the order Index uses. The salt shifts the cylinder put into the pattern, so
// PatternDisk(1) is another disk of the same shape.
std::vector<uint8_t> PatternDisk(int salt = 0) {
  std::vector<uint8_t> bytes;
  for (int c = 0; c < k360K.cylinders; ++c)
    for (int h = 0; h < k360K.heads; ++h)
      for (int s = 1; s <= k360K.sectors; ++s) {
        std::vector<uint8_t> sector = fixtures::PatternSector(c + salt, h, s);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
      }
  return bytes;
}

// The faults are text, a line for each, placed as cylinder/head/sector. A text that does not parse
// fails the test through EXPECT, as ASSERT cannot be used in a function that returns a value, and
// the disk is then made without faults.
std::unique_ptr<CountingDisk> Marginal(const std::vector<uint8_t>& bytes, const std::string& faults,
                                       std::set<int> unformatted = {}) {
  std::string error;
  std::optional<pc::DiskFaults> parsed = pc::ParseDiskFaults(faults, &error);
  EXPECT_TRUE(parsed) << error;
  return std::make_unique<CountingDisk>(std::make_unique<pc::MarginalMedium>(
      std::make_unique<MemoryDisk>(bytes, std::move(unformatted)), parsed.value_or(pc::DiskFaults{})));
}

class RescueTest : public testing::Test {
 protected:
  // Each test gets a folder of its own, so image names may repeat between tests.
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The path depends on the name alone, so Options(1) also finds the image a run with other passes
  // made. The clock stands still, which lets two images be compared byte for byte.
  RescueOptions Options(int passes, const std::string& name = "disk.imd") const {
    RescueOptions options;
    options.passes = passes;
    options.checkpoint_tracks = 5;
    options.image.image = folder_ + "/" + name;
    options.started = kStarted;
    options.clock = [] { return kStarted + 60; };
    return options;
  }
  // Replaces the image choice of Options by a raw image and its mapfile, both named after the
  // stem; the rest stays the same.
  RescueOptions RawOptions(int passes, const std::string& stem) const {
    RescueOptions options = Options(passes);
    options.image = {RescueImageForm::kRaw, folder_ + "/" + stem + ".img", folder_ + "/" + stem + ".map"};
    return options;
  }
  // A file that cannot be opened gives an empty vector, not an error.
  std::vector<uint8_t> Bytes(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  std::string folder_;
};

// The number counts from 1, the index from 0: Index(3, 0, 2) is 6 x 9 + 1 = 55.
int Index(int cylinder, int head, int number) { return (cylinder * k360K.heads + head) * k360K.sectors + number - 1; }

Sector SourceSector(const std::vector<uint8_t>& bytes, int index) {
  Sector sector;
  std::copy_n(bytes.begin() + size_t(index) * 512, 512, sector.begin());
  return sector;
}

TEST_F(RescueTest, ACleanDiskTakesOnePassOfOneRequestATrack) {
  const std::vector<uint8_t> source = PatternDisk();
  auto disk = Marginal(source, "");
  RescueRun run = RunRescue(*disk, k360K, Options(kDefaultRescuePasses));
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  EXPECT_EQ(run.track_reads, 80);
  // Neither count is negative, so a sum of 0 proves both are 0.
  EXPECT_EQ(run.sector_reads + run.seeks, 0);
  EXPECT_TRUE(disk->sector_reads.empty());
  for (int track = 0; track < 80; ++track) EXPECT_EQ(disk->track_reads[track], 1) << track;
  RescueTotals totals = TotalsOf(run.state);
  EXPECT_EQ(totals.first_pass, 720);
  EXPECT_EQ(totals.recovered + totals.unreadable + totals.weak + totals.not_tried, 0);

  std::string error;
  auto image = pc::ParseImd(Bytes(Options(1).image.image), &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->tracks.size(), 80u);
  for (const auto& [where, track] : image->tracks) {
    ASSERT_EQ(track.sectors.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
      EXPECT_TRUE(track.sectors[i].readable && !track.sectors[i].crc_error);
      auto data = track.SectorData(i);
      // The sector is looked up by the number it carries, so the check does not depend on the
      // order of sectors within a track.
      Sector expected = SourceSector(source, Index(where.cylinder, where.head, track.sectors[i].number));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), expected.begin()));
    }
  }
}

struct FailingCase {
  const char* name;
  // The sector's first failing_reads reads fail. Each pass gives it one read at most, so with 3
  // failures the first good read can come at pass 4.
  int failing_reads, passes;
  RescueStatus status;
  // tries counts the first read and the retries; pass is the one with the first good read.
  // OnceConfirmed fails at pass 1, reads good at 2 and is confirmed at 3: tries 3, pass 2.
  // OnceLastPass has no pass left to confirm with, yet its single good read still ends as good.
  int tries, pass;  // pass 0: never read good
};

class FailingSectorTest : public RescueTest, public testing::WithParamInterface<FailingCase> {};

TEST_P(FailingSectorTest, LaterPassesRetryItAloneUntilAGoodReadIsConfirmed) {
  const FailingCase& c = GetParam();
  const std::vector<uint8_t> source = PatternDisk();
  auto disk = Marginal(source, "7/1/5 fails " + std::to_string(c.failing_reads));
  RescueRun run = RunRescue(*disk, k360K, Options(c.passes));
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  const RescueSector& sector = run.state.sectors[Index(7, 1, 5)];
  EXPECT_EQ(sector.status, c.status);
  EXPECT_EQ(sector.tries, c.tries);
  EXPECT_EQ(sector.pass, c.pass);
  EXPECT_FALSE(sector.Weak());
  // The counter sees the retries only, hence one less than tries.
  EXPECT_EQ(disk->sector_reads[Index(7, 1, 5)], c.tries - 1);  // its first read was in its track's run
  EXPECT_EQ(disk->track_reads[7 * 2 + 1], 2);  // the run stops at sector 5 and goes on after it
  // 80 tracks, and one more request for sectors 6 to 9 of the track whose run broke off at sector
  // 5.
  EXPECT_EQ(run.track_reads, 81);
  EXPECT_EQ(run.seeks, run.sector_reads);  // the head moved away before every retry
  EXPECT_EQ(run.sector_reads, c.tries - 1);
  if (c.pass) {
    EXPECT_EQ(sector.data, SourceSector(source, Index(7, 1, 5)));
  }
  RescueTotals totals = TotalsOf(run.state);
  EXPECT_EQ(totals.unreadable, c.pass ? 0 : 1);
  EXPECT_EQ(totals.recovered, c.pass ? 1 : 0);
  EXPECT_EQ(totals.first_pass, 719);

  std::string error;
  auto image = pc::ParseImd(Bytes(Options(1).image.image), &error);
  ASSERT_TRUE(image) << error;
  const pc::DiskSector& field = image->Find(7, 1)->sectors[4];
  EXPECT_TRUE(field.readable);  // a CRC error keeps the data it read
  // A sector that stayed bad is written with its data and the CRC mark; one that was recovered has
  // no mark.
  EXPECT_EQ(field.crc_error, c.pass == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rescue, FailingSectorTest,
    testing::Values(FailingCase{"OnceConfirmed", 1, 4, RescueStatus::kGood, 3, 2},
                    FailingCase{"OnceLastPass", 1, 2, RescueStatus::kGood, 2, 2},
                    FailingCase{"ThreeTimesTooFewPasses", 3, 3, RescueStatus::kBad, 3, 0},
                    FailingCase{"ThreeTimesReadAtTheLastPass", 3, 4, RescueStatus::kGood, 4, 4},
                    FailingCase{"ThreeTimesConfirmed", 3, 6, RescueStatus::kGood, 5, 4},
                    FailingCase{"TenTimesDefaultPasses", 10, kDefaultRescuePasses, RescueStatus::kBad, 4, 0},
                    FailingCase{"TenTimesEnoughPasses", 10, 12, RescueStatus::kGood, 12, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RescueTest, ASectorNotFoundIsUnavailableInTheImage) {
  // Both passes fail with status 04h, which delivers no data, so the image has nothing to store
  // for the sector. Compare a CRC error, whose bytes are kept.
  auto disk = Marginal(PatternDisk(), "3/0/2 fails 9 status 04h");
  RescueRun run = RunRescue(*disk, k360K, Options(2));
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  EXPECT_EQ(run.state.sectors[Index(3, 0, 2)].last_error, pc::disk_status::kSectorNotFound);
  std::string error;
  auto image = pc::ParseImd(Bytes(Options(1).image.image), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_FALSE(image->Find(3, 0)->sectors[1].readable);
}

// A sector whose reads fail with these statuses in turn, the last for ever after; a CRC
// error comes with the sector's bytes.
class TurningFailureDisk : public MemoryDisk {
 public:
  // The list must hold at least one status, because the last one is used for all further reads.
  TurningFailureDisk(std::vector<uint8_t> bytes, int index, std::vector<uint8_t> statuses)
      : MemoryDisk(std::move(bytes)), index_(index), statuses_(std::move(statuses)) {}
  uint8_t ReadSector(int cylinder, int head, uint8_t number, pc::DataRate rate,
                     std::span<uint8_t, pc::kBiosSectorBytes> data) override {
    // The base class fills the buffer before the status is replaced, so a read that reports a CRC
    // error still hands over bytes, here the true ones.
    const uint8_t status = MemoryDisk::ReadSector(cylinder, head, number, rate, data);
    if ((cylinder * k360K.heads + head) * k360K.sectors + number - 1 != index_) return status;
    // With CRC error and sector not found in the list, read 1 gives the first and reads 2, 3 and
    // later the second.
    return statuses_[std::min(reads_++, statuses_.size() - 1)];
  }

 private:
  int index_;
  std::vector<uint8_t> statuses_;
  size_t reads_ = 0;
};

// The bytes of a CRC error are the most of a sector there is: a later read that finds no
// sector at all leaves them in the image, marked as read with a CRC error.
TEST_F(RescueTest, ASectorsCrcDataStayWhenALaterReadFindsNoSector) {
  const std::vector<uint8_t> source = PatternDisk();
  const int index = Index(3, 0, 2);
  TurningFailureDisk disk(source, index, {pc::disk_status::kCrcError, pc::disk_status::kSectorNotFound});
  RescueRun run = RunRescue(disk, k360K, Options(3));
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  const RescueSector& sector = run.state.sectors[index];
  EXPECT_EQ(sector.last_error, pc::disk_status::kSectorNotFound);
  // The later failures are recorded, and last_error follows them, while the data of the first
  // failure must survive.
  EXPECT_GE(sector.failures, 2);
  EXPECT_TRUE(sector.error_data);
  EXPECT_TRUE(sector.data == SourceSector(source, index));
  std::string error;
  auto image = pc::ParseImd(Bytes(Options(1).image.image), &error);
  ASSERT_TRUE(image) << error;
  const pc::DiskTrack& track = *image->Find(3, 0);
  EXPECT_TRUE(track.sectors[1].readable && track.sectors[1].crc_error);
  auto kept = track.SectorData(1);
  // The disk delivered the source's bytes along with its CRC error, so keeping them shows as
  // equality with the source.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), source.begin() + size_t(index) * 512));
}

TEST_F(RescueTest, AnUnformattedTrackIsNotRetried) {
  // Cylinder 2, head 1, which is track 5 of the map.
  auto disk = Marginal(PatternDisk(), "", {2 * 2 + 1});
  RescueRun run = RunRescue(*disk, k360K, Options(4));
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  EXPECT_EQ(TotalsOf(run.state).unformatted_tracks, 1);
  // Four passes are allowed, yet none goes to single sectors: there is nothing to retry where no
  // sector IDs exist.
  EXPECT_EQ(run.sector_reads, 0);
  SectorMap map = RescueSectorMap(run.state, "disk");
  EXPECT_FALSE(map.tracks[5].formatted);
  EXPECT_TRUE(map.tracks[4].formatted);
}

TEST_F(RescueTest, AWeakSectorKeepsTheValueReadMostOftenAndIsMarked) {
  for (int passes : {3, 4}) {
    SCOPED_TRACE(passes);
    const std::vector<uint8_t> source = PatternDisk();
    // The failed first read is needed. A sector that reads good at the first pass is not read
    // again, so its changing bytes would go unnoticed.
    auto disk = Marginal(source, "12/0/8 weak\n12/0/8 fails 1\n");
    RescueRun run = RunRescue(*disk, k360K, Options(passes, "weak" + std::to_string(passes) + ".imd"));
    ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
    const RescueSector& sector = run.state.sectors[Index(12, 0, 8)];
    EXPECT_EQ(sector.status, RescueStatus::kGood);
    EXPECT_TRUE(sector.Weak());
    // Reads that disagree do not confirm each other, so the sector uses up its passes: one failure
    // and two or three reads with data.
    EXPECT_EQ(sector.tries, passes);
    EXPECT_EQ(sector.data, SourceSector(source, Index(12, 0, 8)));
    EXPECT_EQ(TotalsOf(run.state).weak, 1);
    SectorMap map = RescueSectorMap(run.state, "disk");
    // Cylinder 12, head 0 is track 24, and sector 8 has index 7.
    EXPECT_EQ(map.tracks[24].sectors[7].state, SectorState::kWeak);
  }
}

// Covers a recovery at pass 2, one at pass 4, a weak sector, one that stays bad unless 11 passes
// are made, and one that fails by chance. The seed fixes the chances, so two disks made from this
// text behave alike.
constexpr const char* kManyFaults =
    "1/0/3 fails 1\n9/1/9 fails 3\n20/0/1 weak\n20/0/1 fails 1\n33/1/4 fails 10\n38/0/6 rate 0.5\nseed 7\n";

TEST_F(RescueTest, AStoppedRescueGoesOnToTheImageOfAnUnstoppedOneAndNeverRereadsAGoodSector) {
  const std::vector<uint8_t> source = PatternDisk();
  auto whole_disk = Marginal(source, kManyFaults);
  RescueRun whole = RunRescue(*whole_disk, k360K, Options(6, "whole.imd"));
  ASSERT_EQ(whole.end, RescueRun::End::kDone) << whole.message;
  const std::vector<uint8_t> expected = Bytes(Options(6, "whole.imd").image.image);

  // The stop function counts its calls across runs and answers yes at each multiple. With 2, each
  // run after a stop has one call that lets it go on before the next stops it, so the rescue still
  // advances.
  for (int every : {2, 7, 23, 130}) {
    SCOPED_TRACE(every);
    const std::string name = "stopped" + std::to_string(every) + ".imd";
    // Made outside the loop, so the faults go on counting from run to run, as on a real disk, and
    // match those the unstopped rescue met.
    auto disk = Marginal(source, kManyFaults);
    RescueOptions options = Options(6, name);
    int asked = 0;
    options.stop = [&] { return ++asked % every == 0; };
    RescueRun run;
    int runs = 0;
    do {
      std::string why;
      // The state the coming run will start from. Before the first run there is no image, and
      // loading must then give a state with nothing tried instead of failing.
      std::optional<RescueState> before = LoadRescueImage(options.image, k360K, "", &why);
      ASSERT_TRUE(before) << why;
      // Cleared so that the counts below are this run's alone and can be held against the state
      // before it.
      disk->sector_reads.clear();
      disk->track_reads.clear();
      run = RunRescue(*disk, k360K, options);
      int good_reads = 0;
      for (const auto& [index, reads] : disk->sector_reads) {
        // Unconfirmed and bad sectors may be read again; a sector already good needs a reason,
        // checked below.
        if (before->sectors[index].status != RescueStatus::kGood) continue;
        good_reads += reads;
        // Only the head's far cylinders and the sectors that tell the disk are read again.
        const int cylinder = index / (9 * 2);
        EXPECT_TRUE(cylinder == 0 || cylinder == 39) << index;
      }
      // A run over a track belongs to the first pass, so a track whose first sector has been tried
      // must not get one after a resume.
      for (const auto& [track, reads] : disk->track_reads)
        EXPECT_EQ(before->sectors[track * 9].status, RescueStatus::kNotTried) << track;
      // Each reread of a good sector must be paid for by a head movement or by a check of the
      // disk's identity.
      EXPECT_LE(good_reads, run.seeks + run.identity_reads);
      // Ends the test if the rescue stops making headway, which would otherwise loop without end.
      ASSERT_LT(++runs, 2000);
    } while (run.end == RescueRun::End::kStopped);
    ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
    EXPECT_GT(runs, 1);
    EXPECT_EQ(Bytes(options.image.image), expected);
  }
}

TEST_F(RescueTest, AFinishedRescueRunAgainReadsOnlyWhatTellsTheDisk) {
  auto disk = Marginal(PatternDisk(), kManyFaults);
  ASSERT_EQ(RunRescue(*disk, k360K, Options(4)).end, RescueRun::End::kDone);
  RescueRun again = RunRescue(*disk, k360K, Options(4));
  ASSERT_EQ(again.end, RescueRun::End::kDone) << again.message;
  EXPECT_EQ(again.track_reads + again.sector_reads + again.seeks, 0);
  // Before going on, a resumed rescue reads a few sectors to see that this is the disk the image
  // came from. Nothing else is left to do within 4 passes.
  EXPECT_EQ(again.identity_reads, 4);
  // More passes go on with the sectors still bad.
  RescueRun more = RunRescue(*disk, k360K, Options(12));
  ASSERT_EQ(more.end, RescueRun::End::kDone) << more.message;
  EXPECT_EQ(more.track_reads, 0);
  // It had failed 4 times. The passes from 5 on add 6 more failures, so the read at pass 11 is
  // good and pass 12 remains.
  EXPECT_EQ(more.state.sectors[Index(33, 1, 4)].status, RescueStatus::kGood);
}

TEST_F(RescueTest, RefusesAnImageItDidNotMakeOrOfAnotherDisk) {
  const std::string foreign = folder_ + "/foreign.imd";
  fixtures::WriteImdImage(foreign, fixtures::Format::k360K);
  std::ofstream(folder_ + "/text.imd") << "not a disk\n";
  pc::DiskImage damaged;
  // The notes start like a rescue's with the right geometry, but name cylinder 99 on a disk of 40,
  // so they must be refused as damaged and not taken for a foreign image.
  damaged.comment = "IMD 1.18: 01/01/2027 00:00:00\r\ntrackdup rescue 1\r\ngeometry 40 2 9 250\r\nsector 99/0/1 g 1 0 1 0 0 1\r\n";
  const std::vector<uint8_t> damaged_bytes = pc::SerializeImd(damaged);
  std::ofstream(folder_ + "/damaged.imd", std::ios::binary).write(reinterpret_cast<const char*>(damaged_bytes.data()),
                                                                  static_cast<std::streamsize>(damaged_bytes.size()));
  // Images of the unsalted pattern. The loop below offers the salted disk, so other.imd fits in
  // shape but not in content.
  auto first = Marginal(PatternDisk(), "");
  ASSERT_EQ(RunRescue(*first, k360K, Options(1, "other.imd")).end, RescueRun::End::kDone);
  ASSERT_EQ(RunRescue(*first, k360K, Options(1, "shape.imd")).end, RescueRun::End::kDone);

  struct Refusal {
    const char* name;
    DiskShape geometry;
    const char* says;
  };
  const Refusal refusals[] = {{"foreign.imd", k360K, "was not made by a rescue"},
                              {"text.imd", k360K, "was not made by a rescue"},
                              {"damaged.imd", k360K, "its rescue notes are damaged: \"sector 99/0/1"},
                              {"other.imd", k360K, "is the rescue of another disk"},
                              {"shape.imd", {80, 2, 9, pc::DataRate::k250kbps}, "of another geometry"}};
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const std::string path = folder_ + "/" + refusal.name;
    // Kept to show that a refusal leaves the user's file as it was.
    const std::vector<uint8_t> before = Bytes(path);
    auto disk = Marginal(PatternDisk(1), "");
    RescueRun run = RunRescue(*disk, refusal.geometry, Options(1, refusal.name));
    EXPECT_EQ(run.end, RescueRun::End::kRefused);
    EXPECT_NE(run.message.find(refusal.says), std::string::npos) << run.message;
    EXPECT_EQ(Bytes(path), before);
    // The refusal comes before the first track is read.
    EXPECT_EQ(run.track_reads, 0);
  }
}

// The bytes ddrescuelog counts in a status ("rescued", "bad-sector", ...).
long DdrescuelogBytes(const std::string& report, const std::string& status) {
  size_t at = report.find(status + ":");
  if (at == std::string::npos) return -1;
  // Skips the status and its colon; atol passes over blanks and stops at the first character after
  // the number.
  return std::atol(report.c_str() + at + status.size() + 1);
}

TEST_F(RescueTest, ARawImageHasAMapfileThatDdrescuelogReadsAndThatResumes) {
  if (!fixtures::Installed("ddrescuelog")) GTEST_SKIP() << "ddrescuelog (Debian's gddrescue) is not installed";
  const std::vector<uint8_t> source = PatternDisk();
  RescueOptions options = RawOptions(3, "disk");
  int asked = 0;
  // True at the 50th call alone, so the second run with the same options is not stopped.
  options.stop = [&] { return ++asked == 50; };
  auto disk = Marginal(source, kManyFaults);
  ASSERT_EQ(RunRescue(*disk, k360K, options).end, RescueRun::End::kStopped);
  auto report = e2e::RunIn(folder_, "ddrescuelog -t disk.map");
  ASSERT_EQ(report.exit_status, 0) << report.err;
  EXPECT_EQ(DdrescuelogBytes(report.out, "rescued") + DdrescuelogBytes(report.out, "bad-sector"), 49L * 9 * 512);  // stopped before the 50th track
  // 80 tracks less the 49 done leave 31.
  EXPECT_EQ(DdrescuelogBytes(report.out, "non-tried"), 31L * 9 * 512);

  RescueRun run = RunRescue(*disk, k360K, options);
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  RescueTotals totals = TotalsOf(run.state);
  report = e2e::RunIn(folder_, "ddrescuelog -t disk.map");
  ASSERT_EQ(report.exit_status, 0) << report.err;
  // Weak sectors have been read, so they are among the rescued bytes; the mapfile has no status of
  // its own for them here.
  EXPECT_EQ(DdrescuelogBytes(report.out, "rescued"), (totals.first_pass + totals.recovered) * 512L);
  EXPECT_EQ(DdrescuelogBytes(report.out, "bad-sector"), totals.unreadable * 512L);
  // Three passes cannot recover 9/1/9 or 33/1/4, so the bad-sector check above does not just
  // compare zeros.
  EXPECT_GT(totals.unreadable, 0);
  EXPECT_NE(report.out.find("finished"), std::string::npos) << report.out;
  const std::vector<uint8_t> image = Bytes(options.image.image);
  ASSERT_EQ(image.size(), source.size());
  for (int index = 0; index < k360K.SectorCount(); ++index) {
    // Unreadable sectors are left out, since what the image holds there need not match the source.
    if (!run.state.sectors[index].Readable()) continue;
    ASSERT_TRUE(std::equal(image.begin() + index * 512, image.begin() + index * 512 + 512, source.begin() + index * 512))
        << index;
  }
}

TEST_F(RescueTest, ARawImageWithoutItsMapfileIsRefused) {
  // The size is right for the disk, so the lack of a mapfile is what must cause the refusal.
  std::ofstream(folder_ + "/plain.img") << std::string(k360K.SectorCount() * 512, '\0');
  RescueOptions options = RawOptions(1, "plain");
  auto disk = Marginal(PatternDisk(), "");
  RescueRun run = RunRescue(*disk, k360K, options);
  EXPECT_EQ(run.end, RescueRun::End::kRefused);
  EXPECT_NE(run.message.find("no mapfile"), std::string::npos) << run.message;
}

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The files as a save leaves them when killed after its first `done` renames.
void WriteUpTo(const std::vector<RescueFileWrite>& writes, size_t done) {
  for (size_t i = 0; i < done; ++i) WriteBytes(writes[i].path, writes[i].bytes);
}

constexpr const char* kNow = "2027-01-01 10:00:00";

// A sector bad at one checkpoint and read good once before the next, which is killed at
// each of its renames: the files tell one state or the other, never the old notes over the
// new image, so the good read stays and the CRC data of the retries to come never replace it.
TEST_F(RescueTest, ARawCheckpointKilledAtAnyRenameKeepsItsGoodReadFromLaterCrcData) {
  const std::vector<uint8_t> source = PatternDisk();
  const int bad = Index(7, 1, 5);
  const RescueOptions first = RawOptions(1, "first");
  // With a single pass allowed, the one failure leaves the sector bad with no retry.
  auto disk = Marginal(source, "7/1/5 fails 1");
  const RescueRun before = RunRescue(*disk, k360K, first);
  ASSERT_EQ(before.end, RescueRun::End::kDone) << before.message;
  ASSERT_EQ(before.state.sectors[bad].status, RescueStatus::kBad);
  ASSERT_NE(before.state.sectors[bad].data, SourceSector(source, bad));  // the CRC error's data
  // Made by hand from the finished state: pass 2 read the sector good once, pass 3 is about to
  // begin, and the read still waits for its confirmation.
  RescueState after = before.state;
  after.pass = 3;
  after.finished = false;
  RescueSector& read = after.sectors[bad];
  read.status = RescueStatus::kUnconfirmed;
  read.tries = read.pass = 2;
  read.kept_reads = 1;
  read.error_data = false;
  read.data = SourceSector(source, bad);

  for (size_t done = 0; done <= 3; ++done) {
    SCOPED_TRACE(done);
    const RescueOptions options = RawOptions(4, "killed" + std::to_string(done));
    // Each round starts from its own copy of the old pair of files, since the resumed rescue
    // changes them.
    std::filesystem::copy_file(first.image.image, options.image.image);
    std::filesystem::copy_file(first.image.mapfile, options.image.mapfile);
    WriteUpTo(RescueSaveWrites(after, before.state, options.image, kNow), done);
    // The order of writes matters: after the first the old state still loads, after the second,
    // which replaces the image, the new one does. The third brings the mapfile's status lines into
    // line with the image.
    const bool image_replaced = done >= 2;
    std::string why;
    std::optional<RescueState> loaded = LoadRescueImage(options.image, k360K, "", &why);
    ASSERT_TRUE(loaded) << why;
    EXPECT_EQ(loaded->pass, image_replaced ? 3 : 2);
    EXPECT_EQ(loaded->sectors[bad].Readable(), image_replaced);
    EXPECT_EQ(loaded->sectors[bad].data, (image_replaced ? after : before.state).sectors[bad].data);
    if (fixtures::Installed("ddrescuelog")) {
      // Its status lines call the sector read only once the image holds the read.
      auto report = e2e::RunIn(folder_, "ddrescuelog -t " + options.image.mapfile);
      ASSERT_EQ(report.exit_status, 0) << report.err;
      // Until the third write another program is told that the sector's 512 bytes are bad, which
      // may be out of date but does not claim data the image lacks.
      EXPECT_EQ(DdrescuelogBytes(report.out, "bad-sector"), done < 3 ? 512 : 0);
    }

    auto failing = Marginal(source, "7/1/5 fails 99");
    const RescueRun resumed = RunRescue(*failing, k360K, options);
    ASSERT_EQ(resumed.end, RescueRun::End::kDone) << resumed.message;
    // The new state goes on at pass 3 and has passes 3 and 4 left; the old one goes on at pass 2
    // and has three.
    EXPECT_EQ(failing->sector_reads[bad], image_replaced ? 2 : 3);  // every retry failed with a CRC error
    const RescueSector& sector = resumed.state.sectors[bad];
    EXPECT_EQ(sector.Readable(), image_replaced);
    if (image_replaced) {
      EXPECT_EQ(sector.data, SourceSector(source, bad));
    }
    // Whichever state was loaded, the image and the state agree on the sector in the end.
    EXPECT_EQ(SourceSector(Bytes(options.image.image), bad), sector.data);
  }
}

TEST_F(RescueTest, AFirstRawCheckpointKilledBeforeItsImageLeavesARescueThatBeginsAgain) {
  const std::vector<uint8_t> source = PatternDisk();
  auto disk = Marginal(source, "");
  const RescueRun whole = RunRescue(*disk, k360K, RawOptions(1, "whole"));
  ASSERT_EQ(whole.end, RescueRun::End::kDone) << whole.message;
  const RescueOptions options = RawOptions(1, "killed");
  // Stands for the state before the first save, when nothing had been read.
  const RescueState fresh = RescueState::Fresh(k360K, whole.state.created);
  // Only the first write is done, so there is notes file but no image. That must count as a rescue
  // not yet begun, in contrast to an image that vanished after a complete save, which is refused.
  WriteUpTo(RescueSaveWrites(whole.state, fresh, options.image, kNow), 1);
  ASSERT_FALSE(std::filesystem::exists(options.image.image));
  const RescueRun again = RunRescue(*disk, k360K, options);
  ASSERT_EQ(again.end, RescueRun::End::kDone) << again.message;
  EXPECT_EQ(again.track_reads, 80);
  EXPECT_EQ(Bytes(options.image.image), source);
}

TEST_F(RescueTest, ARawImageChangedAfterItsLastCheckpointOrGoneIsRefused) {
  const RescueOptions options = RawOptions(1, "disk");
  auto disk = Marginal(PatternDisk(), "");
  ASSERT_EQ(RunRescue(*disk, k360K, options).end, RescueRun::End::kDone);
  std::vector<uint8_t> changed = Bytes(options.image.image);
  // Flips one bit in the second sector. The size stays the same, so the change can be found by
  // content alone.
  changed[1000] ^= 1;
  WriteBytes(options.image.image, {changed.begin(), changed.end()});
  RescueRun run = RunRescue(*disk, k360K, options);
  EXPECT_EQ(run.end, RescueRun::End::kRefused);
  EXPECT_NE(run.message.find("is not the image its mapfile"), std::string::npos) << run.message;
  EXPECT_EQ(Bytes(options.image.image), changed);
  std::filesystem::remove(options.image.image);
  run = RunRescue(*disk, k360K, options);
  EXPECT_EQ(run.end, RescueRun::End::kRefused);
  EXPECT_NE(run.message.find("that is gone"), std::string::npos) << run.message;
}

// A mapfile as rescues wrote it before their notes named the digest of their image.
TEST_F(RescueTest, AnOlderRescuesMapfileWithoutImageDigestsStillResumes) {
  const std::vector<uint8_t> source = PatternDisk();
  const int bad = Index(3, 0, 2);
  const RescueOptions options = RawOptions(2, "older");
  std::vector<uint8_t> image = source;
  // The bad sector is zeroed in the image, so the final comparison with the source shows that it
  // was read and written anew.
  std::fill_n(image.begin() + bad * 512, 512, 0);
  WriteBytes(options.image.image, {image.begin(), image.end()});
  // Sector 3/0/2 has index 55, so it starts at 55 x 512 = 28160 = 6E00h. The three ranges join
  // without a gap: 7000h + 53000h = 5A000h, the 368640 bytes of the disk.
  std::ofstream(options.image.mapfile) << "# Mapfile. Created by Trackdup rescue\n# Command line: trackdup rescue\n"
                                          "# Start time:   2026-12-31 09:00:00\n# Current time: 2026-12-31 09:01:00\n"
                                          "# Retrying bad sectors... Retry 1 (forwards)\n"
                                          "# rescue: trackdup rescue 1\n# rescue: geometry 40 2 9 250\n"
                                          "# rescue: position 2 0 0\n# rescue: sector 3/0/2 b 1 1 0 4 0 0\n"
                                          "# current_pos  current_status  current_pass\n"
                                          "0x00000000     -               2\n"
                                          "#      pos        size  status\n0x00000000  0x00006E00  +\n"
                                          "0x00006E00  0x00000200  -\n0x00007000  0x00053000  +\n";
  std::string why;
  std::optional<RescueState> loaded = LoadRescueImage(options.image, k360K, "", &why);
  ASSERT_TRUE(loaded) << why;
  EXPECT_EQ(loaded->sectors[bad].status, RescueStatus::kBad);
  // A sector without a note of its own takes its status from the ranges, and its data from the
  // image.
  EXPECT_EQ(loaded->sectors[0].status, RescueStatus::kGood);
  EXPECT_EQ(loaded->sectors[0].data, SourceSector(source, 0));

  auto disk = Marginal(source, "");
  const RescueRun run = RunRescue(*disk, k360K, options);
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  EXPECT_EQ(run.track_reads, 0);
  // Pass 2 is the last one allowed, so the single good read is accepted without a second to
  // confirm it.
  EXPECT_EQ(run.sector_reads, 1);
  EXPECT_EQ(run.state.sectors[bad].status, RescueStatus::kGood);
  EXPECT_EQ(Bytes(options.image.image), source);
}

// Where a logical sector of the 360K disk lies, as a fault line names it.
std::string PlaceOf(long logical) {
  const long track = logical / 9;
  return std::to_string(track / 2) + "/" + std::to_string(track % 2) + "/" + std::to_string(logical % 9 + 1);
}

TEST_F(RescueTest, TellsTheFilesAndAreasItsBadAndWeakSectorsFallIn) {
  if (!fixtures::MtoolsInstalled()) GTEST_SKIP() << "mtools is not installed";
  std::string error;
  auto source = fixtures::MakeMtoolsDisk("360", &error);
  ASSERT_TRUE(source) << error;
  using fixtures::Mark;
  using fixtures::SectorOf;
  const long setup3 = SectorOf(*source, Mark("SETUP", 3)), setup40 = SectorOf(*source, Mark("SETUP", 40));
  const long readme1 = SectorOf(*source, Mark("README", 1)), data = SectorOf(*source, "LEVEL1  DAT");
  // Also rules out a mark that was not found, whose negative number would make a meaningless fault
  // line.
  ASSERT_TRUE(setup3 > 0 && setup40 > 0 && readme1 > 0 && data > 0);
  // README.TXT's sector is weak and fails once, so it is read again and seen to vary. Logical
  // sector 2 is the second sector of FAT 1; the second FAT copy still gives the chains, so the
  // files can be named.
  const std::string faults = PlaceOf(setup3) + " fails 10\n" + PlaceOf(setup40) + " fails 10\n" + PlaceOf(readme1) +
                             " weak\n" + PlaceOf(readme1) + " fails 1\n" + PlaceOf(data) + " fails 10\n" +
                             PlaceOf(2) + " fails 10\n";
  // A directory that cannot be read hides its files: spoil GAMES/DATA, whose LEVEL1.DAT is
  // then space no file holds, and keep GAMES, so SETUP.EXE is still named.
  auto disk = Marginal(*source, faults);
  RescueRun run = RunRescue(*disk, k360K, Options(kDefaultRescuePasses));
  ASSERT_EQ(run.end, RescueRun::End::kDone) << run.message;
  RescueResult result = ResultOf(run.state);
  ASSERT_TRUE(result.has_file_system);
  EXPECT_EQ(result.label, "RESCUE");
  std::vector<std::string> lines;
  for (const Damage& damage : result.damage) lines.push_back(DamageLine(damage));
  const std::vector<std::string> expected = {"FAT 1: 1 of 2 sectors unreadable", "README.TXT: 1 of 2 sectors weak",
                                             "GAMES/DATA: 1 of 2 sectors unreadable",
                                             "GAMES/SETUP.EXE: 2 of 48 sectors unreadable"};
  // Both lists are sorted because the order of the damage lines is not what is checked here.
  std::vector<std::string> sorted_lines = lines, sorted_expected = expected;
  std::sort(sorted_lines.begin(), sorted_lines.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(sorted_lines, sorted_expected);

  const std::string summary = RescueSummary(result);
  // 715 + 1 + 4 = 720. The weak sector is the one recovered later, so it is counted in both
  // places; its 4 reads are the default number of passes.
  EXPECT_NE(summary.find("720 sectors: 715 read at the first pass, 1 recovered later (4 reads), 1 weak, 4 unreadable"),
            std::string::npos)
      << summary;
  for (const std::string& line : expected) EXPECT_NE(summary.find("  " + line + "\n"), std::string::npos) << line;

  app::JsonWriter json;
  WriteRescueJson(json, result);
  const std::string text = json.text();
  EXPECT_NE(text.find("\"unreadable\": 4"), std::string::npos) << text;
  EXPECT_NE(text.find("{\"name\": \"GAMES/SETUP.EXE\", \"role\": \"file\", \"sectors\": 48, \"unreadable\": 2, \"weak\": 0}"),
            std::string::npos)
      << text;
  // The JSON gives the place with the sector counted from 1, so it is worked out again from the
  // logical number.
  const long track = readme1 / 9;
  EXPECT_NE(text.find("{\"cylinder\": " + std::to_string(track / 2) + ", \"side\": " + std::to_string(track % 2) +
                      ", \"sector\": " + std::to_string(readme1 % 9 + 1) +
                      ", \"status\": \"read\", \"tries\": 4, \"pass\": 2, \"weak\": true}"),
            std::string::npos)
      << text;

  SectorMap map = RescueSectorMap(result.state, "disk");
  // The map is indexed by track and by sector from 0, so quotient and remainder of the logical
  // number serve without adding 1.
  const MapSector& cell = map.tracks[setup3 / 9].sectors[setup3 % 9];
  EXPECT_EQ(cell.state, SectorState::kUnreadable);
  EXPECT_EQ(cell.tries, 4);
  EXPECT_EQ(map.tracks[0].sectors[0].state, SectorState::kFirstPass);
}

}  // namespace
