// A marginal disk in the built program's drive: the copier reads each track once, so a
// sector that fails its first read marks its track, and one that fails no read does not.
#include <gtest/gtest.h>

#include <filesystem>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunIn;
using harness::PcHarness;

// The trailing space lets a test append its arguments directly.
const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

struct MarginalCase {
  const char* name;
  const char* faults;
  // Two lines for a failed track: drive, cylinder/side, operation and status, then sectors done
  // and the first failing sector. With 3/1/5 failing, sectors 1 to 4 arrive first, giving "4 5"; a
  // track not found gives "0 1". Empty when nothing failed.
  std::string failed;  // each failed track, and how far its read of the whole track came
  bool copied_whole;
};

TEST(MarginalDiskTest, TheCopierMarksTheTracksWhoseSingleReadFails) {
  // The "fails 0" case is the control: the sector is listed, but the copy must come out whole.
  const MarginalCase cases[] = {
      {"a sector that fails once", "3/1/5 fails 1\n", "A: 3/1 read 10h\n4 5\n", false},
      {"a sector that fails no read", "3/1/5 fails 0\n", "", true},
      {"a track not found once", "seed 1\n7/0 fails 1 status 04h\n", "A: 7/0 read 04h\n0 1\n", false},
  };
  for (const MarginalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = e2e::MakeFolder();
    fixtures::WriteRawImage(folder + "/src.img", fixtures::Format::k1440K);
    // The comma in the name is deliberate: the drive option below must write it doubled, as
    // f,,1.txt, because a single comma starts the next option.
    PcHarness::WriteFile(folder + "/f,1.txt", c.faults);
    PcHarness::WriteFile(folder + "/TRDUP.CFG", harness::StartSettings{.target_drive = 'B', .source_type = "1.4M",
                                                                       .target_type = "1.4M"}.ConfigFile());
    // The second wait for "Start copy" holds back Esc until the menu has returned after the copy.
    PcHarness::WriteFile(folder + "/keys.txt", harness::Answer("Start copy") + harness::Answer("Insert the source disk") +
                                                   harness::Answer("Insert the target disk") +
                                                   "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
    auto run = RunIn(folder, kBinary + "--screen none --drive-a 'src.img,faults=f,,1.txt' --drive-b new.img,new "
                                       "--script keys.txt --report run.json");
    // A failed track leaves the exit status of a menu run at 0, so the failure has to be looked
    // for in the report.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Takes cylinder and side from each failed track in the totals, then finds that track on the
    // first drive's first disk and prints its requests whose status is not 00h.
    auto failed = RunIn(folder, "jq -r '. as $r | .totals.failed_tracks[] | \"\\(.drive) \\(.cylinder)/\\(.side) \\(.operation) "
                                "\\(.status)\", (.cylinder as $c | .side as $s | $r.drives[0].disks[0].tracks[] | "
                                "select(.cylinder == $c and .side == $s) | .requests[] | select(.status != \"00h\") | "
                                "\"\\(.sectors_done) \\(.first_failing_sector)\")' run.json");
    ASSERT_EQ(failed.exit_status, 0) << failed.err;
    EXPECT_EQ(failed.out, c.failed);
    // Comparing to a bool keeps a mismatch from printing both whole images.
    EXPECT_EQ(PcHarness::ReadFile(folder + "/new.img") == PcHarness::ReadFile(folder + "/src.img"), c.copied_whole);
    fs::remove_all(folder);
  }
}

}  // namespace

namespace {

// The copy job reads its SRC through the faults too: a track that fails is the job's failure.
TEST(MarginalDiskTest, ACopyJobOfAMarginalDiskFailsWithTheTrackItCouldNotRead) {
  // 80 cylinders of 2 sides make 160 tracks. One failed read leaves 159 read, yet all 160 are
  // formatted and written, and the job exits with 1.
  const struct {
    const char* faults;
    int exit_status;
    std::string out;
  } cases[] = {
      {"3/1/5 fails 1\n", 1, "read 159, written 160, formatted 160, verified 0, failed 1 tracks\n  A: 3/1: 10h CRC error (read)\n"},
      {"3/1/5 fails 0\n", 0, "read 160, written 160, formatted 160, verified 0, failed 0 tracks\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    const std::string folder = e2e::MakeFolder();
    fixtures::WriteRawImage(folder + "/src.img", fixtures::Format::k1440K);
    PcHarness::WriteFile(folder + "/f.txt", c.faults);
    auto run = RunIn(folder, kBinary + "copy 'src.img,faults=f.txt' dst.img --screen none");
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_EQ(run.out, c.out) << run.err;
    fs::remove_all(folder);
  }
}

}  // namespace
