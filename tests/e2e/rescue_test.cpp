// The rescue command on disks that read badly as their fault lists say: what it reads in
// how many passes, what it keeps of weak sectors, that a kill loses nothing the next run
// does not make up, what it refuses, its raw image's mapfile and the files it names hurt.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/mtools_disk.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using harness::PcHarness;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

class RescueCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  e2e::ProcessResult Run(const std::string& line) { return e2e::RunIn(folder_, "{ " + line + "; }"); }
  std::string Jq(const std::string& file, const std::string& filter) {
    return Run("jq -r " + e2e::ShellQuote(filter) + " " + file).out;
  }
  // The SHA-256 info tells of an image's sector data, the same for any form.
  std::string DataDigest(const std::string& image) {
    return Run(kBinary + "info --json " + image + " | jq -r .images[0].sha256").out;
  }
  // What the report's schema finds wrong with it.
  std::string SchemaErrors(const std::string& report) {
    const std::string source = TRACKDUP_SOURCE_DIR;
    auto checked = Run("/usr/bin/python3 " + e2e::ShellQuote(source + "/tests/e2e/check_report.py") + " " +
                       e2e::ShellQuote(source + "/docs/report.schema.json") + " " + report);
    return checked.exit_status == 0 ? "" : checked.out + checked.err + "(exit " + std::to_string(checked.exit_status) + ")";
  }
  std::string folder_;
};

TEST_F(RescueCommandTest, ACleanDiskIsReadInOnePassAsTheCopyReadsIt) {
  fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k1440K);
  auto rescue = Run(kBinary + "rescue src.img r.imd --report r.json");
  ASSERT_EQ(rescue.exit_status, 0) << rescue.err;
  EXPECT_NE(rescue.out.find("2880 sectors: 2880 read at the first pass"), std::string::npos) << rescue.out;
  ASSERT_EQ(Run(kBinary + "copy src.img c.img --screen none -q").exit_status, 0);
  EXPECT_EQ(DataDigest("r.imd"), DataDigest("c.img"));
  EXPECT_EQ(DataDigest("r.imd").substr(0, 64), Run("sha256sum src.img").out.substr(0, 64));
  // A track a request, none read again.
  EXPECT_EQ(Jq("r.json", ".rescue | [.end, .track_reads, .sector_reads, (.found.sectors | length)] | @tsv"),
            "done\t160\t0\t0\n");
  EXPECT_EQ(SchemaErrors("r.json"), "");
  // On standard output the report is all there is.
  auto to_stdout = Run(kBinary + "rescue src.img r.imd --report - | jq -r .rescue.end");
  EXPECT_EQ(to_stdout.out, "done\n") << to_stdout.err;
}

// A sector that fails its first N reads is read at pass N+1, and confirmed by the next
// read when a pass is left for it; with N passes or fewer it stays unreadable.
TEST_F(RescueCommandTest, ASectorIsReadWhenThePassesOutnumberItsFailures) {
  struct Case {
    int fails, passes;
    std::string found;  // status, tries, pass
    int exit_status;
  };
  const Case cases[] = {
      {1, 1, "unreadable 1 null", 1}, {1, 3, "read 3 2", 0},     {3, 3, "unreadable 3 null", 1},
      {3, 4, "read 4 4", 0},          {3, 6, "read 5 4", 0},     {10, 4, "unreadable 4 null", 1},
      {10, 12, "read 12 11", 0},
  };
  fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k720K);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fails) + " failures, " + std::to_string(c.passes) + " passes");
    PcHarness::WriteFile(Path("f.txt"), "33/1/7 fails " + std::to_string(c.fails) + "\n");
    fs::remove(Path("r.imd"));
    auto rescue = Run(kBinary + "rescue src.img,faults=f.txt r.imd -q --report r.json --passes " + std::to_string(c.passes));
    EXPECT_EQ(rescue.exit_status, c.exit_status) << rescue.err;
    EXPECT_EQ(Jq("r.json", ".rescue.found.sectors[] | \"\\(.cylinder)/\\(.side)/\\(.sector) \\(.status) \\(.tries) \\(.pass)\""),
              "33/1/7 " + c.found + "\n");
    const fixtures::LoadedDisk image = fixtures::LoadDiskImage(Path("r.imd"));
    const fixtures::LoadedSector* sector = image.Sector(33, 1, 7);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->crc_error, c.exit_status != 0);
    if (c.exit_status == 0) {
      EXPECT_EQ(sector->data, fixtures::PatternSector(33, 1, 7));
    }
    EXPECT_EQ(image.Sector(33, 1, 6)->data, fixtures::PatternSector(33, 1, 6));
  }
}

// A weak sector's second good read differs: it is told weak, and the value read most often kept.
TEST_F(RescueCommandTest, AWeakSectorKeepsTheValueReadMostOften) {
  fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k720K);
  PcHarness::WriteFile(Path("f.txt"), "5/0/3 weak\n5/0/3 fails 1\n20/1/9 weak\n");
  auto rescue = Run(kBinary + "rescue src.img,faults=f.txt r.imd -q --report r.json");
  ASSERT_EQ(rescue.exit_status, 0) << rescue.err;
  EXPECT_EQ(Jq("r.json", ".rescue.found | .totals.weak, (.sectors[] | \"\\(.cylinder)/\\(.side)/\\(.sector) \\(.weak) \\(.tries)\")"),
            "1\n5/0/3 true 4\n");
  EXPECT_EQ(DataDigest("r.imd").substr(0, 64), Run("sha256sum src.img").out.substr(0, 64));
}

// Killed at a random moment and run again with the same line, the rescue ends as one never
// stopped does, in either form; SIGINT stops it at a checkpoint with 130.
TEST_F(RescueCommandTest, AKilledRescueRunAgainEndsAsOneNeverStopped) {
  fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k360K);
  // Not found rather than a CRC error: a failed read gives no data, which could differ by the read.
  std::string faults;
  for (int cylinder = 30; cylinder < 40; ++cylinder)
    for (const char* side : {"/0", "/1"}) faults += std::to_string(cylinder) + side + " fails 100000 status 04h\n";
  PcHarness::WriteFile(Path("f.txt"), faults);
  std::mt19937 random(35);
  for (const std::string image : {"r.imd", "r.img"}) {
    SCOPED_TRACE(image);
    const std::string line = kBinary + "rescue src.img,faults=f.txt " + image + " -q --passes 40 --report r.json";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(line).exit_status, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string whole = Jq("r.json", ".rescue.found"), digest = DataDigest(image);
    ASSERT_NE(whole.find("\"tries\": 40"), std::string::npos);

    std::uniform_real_distribution<double> moment(0.0, seconds * 0.8);
    int interrupted = 0;
    for (const char* signal : {"KILL", "INT", "KILL", "INT", "KILL", "KILL"}) {
      const double at = moment(random);
      SCOPED_TRACE(std::string("SIG") + signal + " after " + std::to_string(at) + " s");
      fs::remove(Path(image));
      fs::remove(Path(image + ".map"));
      auto stopped = Run(line + " & pid=$!; sleep " + std::to_string(at) + "; kill -" + signal + " $pid; wait $pid");
      const int by_signal = std::string(signal) == "KILL" ? 137 : 130;
      EXPECT_TRUE(stopped.exit_status == 1 || stopped.exit_status == by_signal) << stopped.exit_status << stopped.err;
      interrupted += stopped.exit_status == by_signal;
      auto again = Run(line);
      EXPECT_EQ(again.exit_status, 1) << again.err;
      EXPECT_EQ(Jq("r.json", ".rescue.found"), whole);
      EXPECT_EQ(DataDigest(image), digest);
    }
    EXPECT_GT(interrupted, 0) << "no signal came before the rescue ended";
  }
}

TEST_F(RescueCommandTest, AFileNoRescueMadeIsRefusedAndLeftAsItIs) {
  fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k720K);
  fixtures::WriteRawImage(Path("other.img"), fixtures::Format::k720K);
  PcHarness::WriteFile(Path("notes.imd"), "IMD 1.18: not a rescue\x1a");
  for (const char* image : {"notes.imd", "other.img"}) {
    SCOPED_TRACE(image);
    const std::string before = PcHarness::ReadFile(Path(image));
    auto rescue = Run(kBinary + "rescue src.img " + image);
    EXPECT_EQ(rescue.exit_status, 2);
    EXPECT_NE(rescue.err.find("was not made by a rescue"), std::string::npos) << rescue.err;
    EXPECT_EQ(PcHarness::ReadFile(Path(image)), before);
  }
  EXPECT_FALSE(fs::exists(Path("other.img.map")));
  // An output over the image would undo the rescue.
  auto over = Run(kBinary + "rescue src.img r.imd --map r.imd");
  EXPECT_EQ(over.exit_status, 2);
  EXPECT_NE(over.err.find("IMAGE and --map are the same file"), std::string::npos) << over.err;
  EXPECT_FALSE(fs::exists(Path("r.imd")));
}

TEST_F(RescueCommandTest, ARawImagesMapfileReadsBackInDdrescuelog) {
  if (!fixtures::Installed("ddrescuelog")) GTEST_SKIP() << "ddrescuelog (gddrescue) is not installed";
  fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k720K);
  PcHarness::WriteFile(Path("f.txt"), "3/0/4 fails 100\n3/0/5 fails 100\n70/1 fails 100\n12/1/1 fails 1\n");
  auto rescue = Run(kBinary + "rescue src.img,faults=f.txt r.img -q --report r.json");
  ASSERT_EQ(rescue.exit_status, 1) << rescue.err;
  EXPECT_EQ(Jq("r.json", ".rescue.found.totals | [.unreadable, .recovered] | @tsv"), "11\t1\n");
  auto told = Run("ddrescuelog -t r.img.map | tr -s ' ' | grep -E '^ ?(rescued|bad-sector|non-tried):' | cut -d' ' -f2-3");
  ASSERT_EQ(told.exit_status, 0) << told.err;
  EXPECT_EQ(told.out, "non-tried: 0\nrescued: " + std::to_string((1440 - 11) * 512) + "\nbad-sector: " +
                          std::to_string(11 * 512) + "\n");
}

// The sectors spoiled on a disk mtools made are told against the files that hold them.
TEST_F(RescueCommandTest, TheFilesHurtAreThoseTheSpoiledSectorsFallIn) {
  if (!fixtures::MtoolsInstalled()) GTEST_SKIP() << "mtools is not installed";
  std::string error;
  ASSERT_TRUE(fixtures::WriteSpoiledFatDisk(folder_, &error)) << error;
  auto rescue = Run(kBinary + "rescue fat.img,faults=f.txt r.imd --passes 2 --report r.json");
  ASSERT_EQ(rescue.exit_status, 1) << rescue.err;
  EXPECT_NE(rescue.out.find("  GAMES/SETUP.EXE: 2 of 48 sectors unreadable\n"), std::string::npos) << rescue.out;
  EXPECT_NE(rescue.out.find("  GAMES/DATA/LEVEL1.DAT: 1 of 6 sectors unreadable\n"), std::string::npos) << rescue.out;
  EXPECT_EQ(Jq("r.json", ".rescue.found.files_hurt[] | \"\\(.name) \\(.role) \\(.unreadable)\""),
            "GAMES/SETUP.EXE file 2\nGAMES/DATA/LEVEL1.DAT file 1\n");
  EXPECT_EQ(SchemaErrors("r.json"), "");
}

// A disk whose first sector is not found is found by the sectors after it and rescued: read at
// last when the passes outnumber its failures, else the boot sector is told hurt and the
// file system read by its FAT's media byte.
TEST_F(RescueCommandTest, ADiskWhoseBootSectorFailsIsRescued) {
  if (!fixtures::MtoolsInstalled()) GTEST_SKIP() << "mtools is not installed";
  const struct {
    std::string format;
    int fails, exit_status;
    std::string told;
  } cases[] = {
      {"720", 3, 0, "No file or directory is hurt.\n"},
      {"720", 100000, 1, "  boot sector: 1 of 1 sector unreadable\n"},
      {"1440", 100000, 1, "  boot sector: 1 of 1 sector unreadable\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + ", fails " + std::to_string(c.fails));
    std::string error;
    std::optional<std::vector<uint8_t>> disk = fixtures::MakeMtoolsDisk(c.format, &error);
    ASSERT_TRUE(disk) << error;
    PcHarness::WriteFile(Path("fat.img"), std::string(disk->begin(), disk->end()));
    PcHarness::WriteFile(Path("f.txt"), "0/0/1 fails " + std::to_string(c.fails) + " status 04h\n");
    fs::remove(Path("r.imd"));
    auto rescue = Run(kBinary + "rescue fat.img,faults=f.txt r.imd --report r.json");
    EXPECT_EQ(rescue.exit_status, c.exit_status) << rescue.err;
    EXPECT_NE(rescue.out.find(c.told), std::string::npos) << rescue.out;
    EXPECT_EQ(Jq("r.json", ".rescue.found | [.file_system, ([.files_hurt[].name] | join(\",\"))] | @tsv"),
              c.exit_status == 0 ? "true\t\n" : "true\tboot sector\n");
    if (c.exit_status == 0) {
      EXPECT_EQ(DataDigest("r.imd").substr(0, 64), Run("sha256sum fat.img").out.substr(0, 64));
    }
  }
}

// When no sector of the first tracks reads, the shape is not found and --type gives it.
TEST_F(RescueCommandTest, ATypeGivesTheShapeOfADiskWhoseFirstTracksAreGone) {
  fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k720K);
  PcHarness::WriteFile(Path("f.txt"), "0/0 fails 100000 status 04h\n0/1 fails 100000 status 04h\n1/0 fails 100000 status 04h\n"
                                      "1/1 fails 100000 status 04h\n");
  auto found = Run(kBinary + "rescue src.img,faults=f.txt r.imd -q");
  EXPECT_EQ(found.exit_status, 2);
  EXPECT_EQ(found.err, "trackdup: no sector 1 to 3 on cylinders 0 and 1 can be read\n");
  auto given = Run(kBinary + "rescue src.img,faults=f.txt r.imd --passes 2 --type 720K --report r.json");
  EXPECT_EQ(given.exit_status, 1) << given.err;
  EXPECT_NE(given.out.find("1440 sectors: 1404 read at the first pass, 0 recovered later (0 reads), 0 weak, 36 unreadable"),
            std::string::npos)
      << given.out;
}

}  // namespace
