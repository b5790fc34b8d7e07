// copy --check and restore --check on the built program: the target read back once after
// the copy, a track that reads back other than the source failed, and nothing else changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Format;
using harness::PcHarness;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

// Each case copies src.img (or restores its save) onto a new target whose faults are
// f.txt: the summary, the exit status, and what the report's check says it read.
TEST(CheckCopyTest, TheTargetIsReadBackOnceAndATrackThatDiffersFails) {
  const std::string kWholeDisk = "read 160, written 160, formatted 160, verified 0, failed ";
  const struct {
    std::string what, job, faults;
    int exit_status;
    std::string out;
    std::string check;  // [tracks compared, source sector reads, target sector reads, tracks differing]
    std::string failed;  // the report's totals: tracks_failed, then each failed track
  } cases[] = {
      {"a good target", "copy src.img dst.img --check", "", 0, kWholeDisk + "0 tracks\n", "[160,2880,2880,[]]", "0"},
      {"a sector written wrong", "copy src.img dst.img,faults=f.txt --check", "3/1/5 writes-wrong\n", 1,
       kWholeDisk + "1 tracks\n  B: 3/1: differs from the source\n", "[160,2880,2880,[[3,1]]]", "1,B: dst.img 3/1 check null differs from the source"},
      {"without --check", "copy src.img dst.img,faults=f.txt", "3/1/5 writes-wrong\n", 0, kWholeDisk + "0 tracks\n",
       "null", "0"},
      {"the range and side copied", "copy src.img dst.img,faults=f.txt --check --type 1.4M --range 2-5 --sides 1",
       "3/1/5 writes-wrong\n7/1/1 writes-wrong\n", 1,
       "read 4, written 4, formatted 4, verified 0, failed 1 tracks\n  B: 3/1: differs from the source\n",
       "[4,72,72,[[3,1]]]", "1,B: dst.img 3/1 check null differs from the source"},
      {"a source track that fails", "copy src.img,faults=f.txt dst.img --check", "4/0/2 fails 100\n", 1,
       "read 159, written 160, formatted 160, verified 0, failed 1 tracks\n  A: 4/0: 10h CRC error (read)\n",
       "[160,2880,2880,[]]", "1,A: src.img 4/0 read 10h CRC error"},
      {"a restore", "restore src.td dst.img,faults=f.txt --check", "0/0/1 writes-wrong\n", 1,
       "read 0, written 160, formatted 160, verified 0, failed 1 tracks\n  A: 0/0: differs from the source\n",
       "[160,2880,2880,[[0,0]]]", "1,A: dst.img 0/0 check null differs from the source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = e2e::MakeFolder();
    fixtures::WriteRawImage(folder + "/src.img", Format::k1440K);
    PcHarness::WriteFile(folder + "/f.txt", c.faults);
    ASSERT_EQ(e2e::RunIn(folder, kBinary + "save src.img src.td --screen none -q").exit_status, 0);
    auto run = e2e::RunIn(folder, kBinary + c.job + " --screen none 2>/dev/null");
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_EQ(run.out, c.out);
    auto report = e2e::RunIn(folder, kBinary + c.job + " --screen none --report r.json -q; jq -c '.job.check | "
                                     "if . then [.tracks_compared, .source_sector_reads, .target_sector_reads, "
                                     ".tracks_differing] else . end' r.json");
    EXPECT_EQ(report.out, c.check + "\n") << report.err;
    // A track the check found other is a failed track of the totals, as a read that failed is.
    auto totals = e2e::RunIn(folder, "jq -r '.totals | [.tracks_failed, (.failed_tracks[] | \"\\(.drive) \\(.path) "
                                     "\\(.cylinder)/\\(.side) \\(.operation) \\(.status) \\(.status_text)\")] | join(\",\")' r.json");
    EXPECT_EQ(totals.out, c.failed + "\n") << totals.err;
    const std::string source = TRACKDUP_SOURCE_DIR;
    auto schema = e2e::RunIn(folder, "/usr/bin/python3 " + e2e::ShellQuote(source + "/tests/e2e/check_report.py") + " " +
                                         e2e::ShellQuote(source + "/docs/report.schema.json") + " r.json");
    EXPECT_EQ(schema.exit_status, 0) << schema.out << schema.err;
    fs::remove_all(folder);
  }
}

}  // namespace
