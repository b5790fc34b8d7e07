// What a job says when it does not copy what was asked: outputs that would destroy an input
// are refused before anything runs; a copy cut short by Esc or by a signal says so once, in
// the words of what ended it.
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

class JobMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = e2e::MakeFolder();
    fixtures::WriteRawImage(Path("src.img"), fixtures::Format::k1440K);
    fixtures::WriteRawImage(Path("old.img"), fixtures::Format::k720K);
    PcHarness::WriteFile(Path("trdup.cfg"), harness::StartSettings{.target_drive = 'B'}.ConfigFile());
    PcHarness::WriteFile(Path("keys.txt"), "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
    fs::create_symlink("src.img", Path("link.img"));
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

// Each output option naming a disk of the run, the copier's settings file or an image file it
// names (as DOS finds them, in any case), the script, a case-only twin of a file, or the file
// of another output is refused at start, and every file stays.
TEST_F(JobMessagesTest, AnOutputNamingAnInputIsRefusedAtStart) {
  struct Case {
    std::string args, says;
  };
  const std::string source = PcHarness::ReadFile(Path("src.img")), old = PcHarness::ReadFile(Path("old.img"));
  const Case cases[] = {
      {"copy src.img old.img --report old.img", "--report: \"old.img\" is the job's target"},
      {"copy src.img new.img --report new.img", "--report: \"new.img\" is the job's target"},
      {"copy src.img new.img --dump-screen src.img", "--dump-screen: \"src.img\" is the job's source"},
      {"save src.img new.td --dump-colours ./link.img", "--dump-colours: \"./link.img\" is the job's source"},
      {"copy src.img new.img --report TRDUP.CFG", "--report: \"TRDUP.CFG\" is the copier's settings file"},
      {"copy src.img new.img --report out.txt --dump-screen ./out.txt",
       "--report: \"out.txt\" is also given to --dump-screen"},
      {"--drive-a src.img --drive-b old.img --script keys.txt --report old.img",
       "--report: \"old.img\" is a disk of --drive-b"},
      {"--drive-a src.img --script keys.txt --dump-screen trdup.CFG",
       "--dump-screen: \"trdup.CFG\" is the copier's settings file"},
      {"--mount C=sub --drive-a src.img --script keys.txt --report sub/TrDup.cfg",
       "--report: \"sub/TrDup.cfg\" is the copier's settings file"},
      {"--drive-a src.img --script keys.txt --report keys.txt", "--report: \"keys.txt\" is the --script file"},
      {"--drive-a src.img --script keys.txt --dump-colours OLD.IMG",
       "--dump-colours: \"OLD.IMG\" is beside \"old.img\", which DOS cannot tell apart"},
      {"--mount C=images --drive-a src.img --script keys.txt --report images/floppy.td",
       "--report: \"images/floppy.td\" is the image file C:\\FLOPPY.TD of TRDUP.CFG"},
      {"--mount C=images --mount E=sub --drive-a src.img --script keys.txt --dump-screen sub/out.img",
       "--dump-screen: \"sub/out.img\" is the image file E:\\OUT.IMG of TRDUP.CFG"},
  };
  fs::create_directory(Path("sub"));
  // The menu's settings there read the disk saved in FLOPPY.TD and write a new image on E:.
  fs::create_directory(Path("images"));
  PcHarness::WriteFile(Path("images/TRDUP.CFG"), harness::StartSettings{.source_drive = 'F', .target_drive = 'F',
                                                                         .source_file = "C:\\FLOPPY.TD",
                                                                         .target_file = "E:\\OUT.IMG"}
                                                     .ConfigFile());
  PcHarness::WriteFile(Path("images/FLOPPY.TD"), source);
  const std::string settings = PcHarness::ReadFile(Path("trdup.cfg"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto result = e2e::RunIn(folder_, kBinary + c.args + " --screen none");
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << "nothing started";
    EXPECT_EQ(PcHarness::ReadFile(Path("src.img")), source);
    EXPECT_EQ(PcHarness::ReadFile(Path("old.img")), old);
    EXPECT_EQ(PcHarness::ReadFile(Path("trdup.cfg")), settings);
    EXPECT_EQ(PcHarness::ReadFile(Path("images/FLOPPY.TD")), source);
    EXPECT_EQ(PcHarness::ReadFile(Path("keys.txt")).substr(0, 6), "expect");
    for (const char* made : {"new.img", "new.td", "out.txt", "sub/TrDup.cfg", "OLD.IMG", "images/floppy.td", "sub/out.img"})
      EXPECT_FALSE(fs::exists(Path(made)));
  }
}

// Esc at the copy's own "Press <ESC> to abort." is the copier's one message; the menu it
// goes back to, and the question on leaving it, are not messages.
TEST_F(JobMessagesTest, EscDuringAJobIsTheCopiersOneMessage) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::TmuxSession session("cd " + e2e::ShellQuote(folder_) + " && " + kBinary +
                           "copy src.img new.img --drive-speed authentic 2>err.txt; echo \"exit status $?\"; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("Press <ESC> to abort.")) << session.Capture();
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("exit status 1")) << session.Capture();
  const std::string err = PcHarness::ReadFile(Path("err.txt"));
  EXPECT_EQ(err, "trackdup: the copier stopped: User aborted!\n");
  EXPECT_FALSE(fs::exists(Path("new.img"))) << "the new disk was never written";
}

// A signal ends the job before its new target is made, and the job says it was the signal.
TEST_F(JobMessagesTest, AJobEndedByASignalSaysSo) {
  const std::string err = e2e::ShellQuote(Path("err.txt"));
  auto result = e2e::RunIn(folder_, "{ (" + kBinary + "copy src.img new.img --drive-speed authentic --clock host --screen none 2>" + err +
                                        ") & job=$!; for i in $(seq 200); do grep -qs reading " + err +
                                        " && break; sleep 0.05; done; kill -INT $job; wait $job; echo \"status $?\"; cat " +
                                        err + " >&2; }");
  EXPECT_NE(result.out.find("status 130\n"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("trackdup: ended by Interrupt; the new \"new.img\" is not made\n"), std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(Path("new.img")));
  EXPECT_EQ(result.err.find("exit code"), std::string::npos) << result.err;
}

}  // namespace
