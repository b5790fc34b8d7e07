// The command line as a disk-tool user types it: a mistyped job word, --option=value, -q,
// --report -, -V; a job without a screen spends no real time; the progress line on a
// terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using harness::PcHarness;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

class JobCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = e2e::MakeFolder();
    fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k1440K);
    PcHarness::WriteFile(Path("TRDUP.CFG"), harness::DefaultConfigFile());
    PcHarness::WriteFile(Path("keys.txt"), "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  e2e::ProcessResult Run(const std::string& args) { return e2e::RunIn(folder_, kBinary + args); }
  std::string folder_;
};

// A first word that is no job, option or DOS switch is refused with the jobs and the one
// meant; after -- it is the program's.
TEST_F(JobCommandLineTest, AMistypedJobIsRefusedWithTheNearestJob) {
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"cpoy src.img new.img", "\"cpoy\" is no job; the jobs are copy, save, restore, info, compare, rescue or init (did you mean copy?)"},
      {"sav src.img new.td", "(did you mean save?)"},
      {"restor new.td new.img", "(did you mean restore?)"},
      {"Copy src.img new.img", "(did you mean copy?)"},
      {"COPY src.img new.img", "(did you mean copy?)"},
      {"xyzzy", "\"xyzzy\" is no job; the jobs are copy, save, restore, info, compare, rescue or init; the program's own arguments "
                "go after --, as in trackdup -- xyzzy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto result = Run(c.args + " --screen none");
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(Path("new.img")));
  }
  EXPECT_EQ(Run("xyzzy --screen none").err.find("did you mean"), std::string::npos) << "nothing near";
  auto passed = Run("--screen none --script keys.txt -- cpoy");
  EXPECT_EQ(passed.exit_status, 0) << passed.err;
}

// --option=value reads as --option value; -q leaves the exit status and errors only; -V is
// --version.
TEST_F(JobCommandLineTest, CommonFormsOfOptions) {
  auto quiet = Run("copy -q --type=1.4M --screen=none src.img new.img");
  EXPECT_EQ(quiet.exit_status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(PcHarness::ReadFile(Path("new.img")) == PcHarness::ReadFile(Path("src.img")));
  auto failing = Run("copy --quiet missing.img other.img --screen none");
  EXPECT_EQ(failing.exit_status, 2);
  EXPECT_EQ(failing.out, "");
  EXPECT_EQ(failing.err, "trackdup: \"missing.img\" does not exist\n") << "errors still show";
  auto version = Run("-V");
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "trackdup " TRACKDUP_VERSION "\n");
  EXPECT_EQ(Run("copy -V").out, version.out);
  auto bad = Run("copy --type= src.img other.img --screen none");
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_NE(bad.err.find("--type: expected 360K"), std::string::npos) << bad.err;
}

// --report - puts the report, and only the report, on standard output: in place of a job's
// summary, and beside a run's last screen, which goes to standard error instead.
TEST_F(JobCommandLineTest, AReportToStandardOutput) {
  // Standard output as jq reads it whole: the report and nothing else.
  auto jq = [&](const e2e::ProcessResult& result, const std::string& filter) {
    PcHarness::WriteFile(Path("out.json"), result.out);
    return e2e::RunIn(folder_, "jq -r " + e2e::ShellQuote(filter) + " out.json").out;
  };
  auto job = Run("copy src.img new.img --report - --screen none");
  EXPECT_EQ(job.exit_status, 0) << job.err;
  EXPECT_EQ(jq(job, ".totals.tracks_written"), "160\n") << job.out;
  auto run = Run("--screen none --script keys.txt --drive-a src.img --report -");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(jq(run, ".drives[0].disks[0].path"), "src.img\n") << run.out;
  EXPECT_FALSE(fs::exists(Path("-")));
}

// Without a screen a modelled minute of authentic drive time passes on the virtual clock:
// the job ends long before it, while --clock host waits for it.
TEST_F(JobCommandLineTest, WithoutAScreenDelaysPassOnTheVirtualClock) {
  auto fast = Run("copy --drive-speed authentic src.img new.img --screen none --dump-screen screen.txt");
  EXPECT_EQ(fast.exit_status, 0) << fast.err;
  const std::string screen = PcHarness::ReadFile(Path("screen.txt"));
  EXPECT_EQ(screen.find("Read time  : 00:00"), std::string::npos) << "the copier's timers show the drive's time\n"
                                                                     << screen;
  fs::remove(Path("new.img"));
  auto bounded = e2e::RunIn(folder_, "timeout 20 " + kBinary + "copy --drive-speed authentic src.img new.img --screen none");
  EXPECT_EQ(bounded.exit_status, 0) << "a minute of drive time took no real time: " << bounded.err;
  fs::remove(Path("new.img"));
  auto host = e2e::RunIn(folder_, "timeout 2 " + kBinary + "copy --drive-speed authentic --clock host src.img new.img --screen none");
  EXPECT_EQ(host.exit_status, 124) << "the host clock waits for the drive: " << host.err;
}

// On a terminal the progress line of each phase is rewritten in place, with the share done
// and the pace; to a pipe it stays a plain line now and then (JobTest).
TEST_F(JobCommandLineTest, OnATerminalTheProgressLineIsRewrittenInPlace) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::TmuxSession session("cd " + e2e::ShellQuote(folder_) + " && " + kBinary +
                           "copy src.img new.img --screen none >/dev/null; echo \"exit status $?\"; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("exit status 0")) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_NE(screen.find("reading: cylinder 79, 160 of 160 tracks (100%), 0 bad, "), std::string::npos) << screen;
  EXPECT_NE(screen.find("writing: cylinder 79, 160 of 160 tracks (100%), 0 bad, "), std::string::npos) << screen;
  size_t lines = 0;
  for (size_t at = screen.find("tracks/s"); at != std::string::npos; at = screen.find("tracks/s", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << "one line a phase\n" << screen;
}

}  // namespace
