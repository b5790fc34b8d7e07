// The built program as a person starts it: options, scripts, exit statuses, what stays on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/pc_harness.h"

namespace {

using e2e::RunIn;
using e2e::ShellQuote;

// Runs the built program through a shell, as a user would, and checks what it leaves behind: exit
// status, standard output, standard error and files. Every test gets its own folder, writes its
// inputs there, then hands a command line to RunIn, so relative names in the options resolve in
// that folder. Keyboard input comes from a script of "expect" and "key" lines, which stands in for
// a person at the menu. Status 0 is a run that ended normally, 2 a refused option or an output
// that could not be written, 3 a script that ended before the program did.
const std::string kBinary = ShellQuote(TRACKDUP_BINARY);

// googletest builds a new fixture object for each test, so files written by one test are never
// seen by another; a test that loops over cases does share its folder between them.
class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Replaces a file of the same name. Binary mode keeps CR LF and zero bytes as given, and the
  // temporary stream closes at the end of the statement, so the file is complete before a
  // following RunIn starts the program.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }
  std::string folder_;
};

TEST_F(BinaryTest, MissingConfigurationIsReportedOnStandardOutput) {
  auto result = RunIn(folder_, kBinary + " --screen none");
  // Having no configuration counts as a normal end. The text is compared byte for byte, spelling
  // and newline included.
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "Configation file (TRDUP.CFG) not found!\n");
}

TEST_F(BinaryTest, ScriptedRunMovesTheMenuAndLeaves) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  // Each key waits for the text that shows the program is ready for it. The last Esc answers the
  // exit prompt, so the program ends along with its script and the status is 0.
  Write("keys.txt",
        "expect \"Start copy\"\nkey right\nexpect \"Select source driver\"\nkey esc\n"
        "expect \"Press <Esc> to DOS , <Enter> to menu.\"\nkey esc\n");
  auto result = RunIn(folder_, kBinary + " --screen none --script keys.txt --dump-screen screen.txt");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "") << "the program leaves a cleared screen";
  std::ifstream dump(folder_ + "/screen.txt");
  int rows = 0;
  for (std::string line; std::getline(dump, line);) ++rows;
  EXPECT_EQ(rows, 25);
  // A run that changes no settings must leave the configuration byte for byte as it was.
  EXPECT_EQ(harness::PcHarness::ReadFile(folder_ + "/TRDUP.CFG"), harness::DefaultConfigFile());
}

TEST_F(BinaryTest, FailingScriptEndsWithThreeAndTheScreenOnStandardError) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  // The script runs out while the menu is still open, which counts as a failure. Finding the title
  // line in the error output shows that the screen was printed there.
  Write("keys.txt", "expect \"Start copy\"\nkey right\n");
  auto result = RunIn(folder_, kBinary + " --screen none --script keys.txt");
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_NE(result.err.find("script"), std::string::npos);
  EXPECT_NE(result.err.find("** Trackdup V5.1 **"), std::string::npos);
}

TEST_F(BinaryTest, BadOptionsAndScriptsEndWithTwoAndSayWhy) {
  Write("bad.txt", "key enter\nfrobnicate\n");
  struct Case {
    std::string args, says;
  };
  // No TRDUP.CFG exists here, and a started program would report that on standard output with
  // status 0; status 2 with empty output therefore shows that options are judged first. The size
  // row sits on a 64-bit edge: 18014398509481984 KB is 2^54 KB, or 2^64 bytes, one more than 64
  // bits can hold, so the largest size accepted is one KB less.
  const Case cases[] = {
      {"--bogus", "--bogus"},
      {"--ems lots", "--ems"},
      {"--ems-frame C000", "expected D000, D400, D800, DC00 or E000"},
      {"--free-memory 9999999", "--free-memory"},
      {"--screen colour", "--screen"},
      {"--clock virtual=25:00:00", "--clock"},
      {"--drive-speed warp", "--drive-speed"},
      {"--mount C=/no/such/folder", "--mount"},
      {"--script bad.txt", "line 2"},
      {"--script", "needs a value"},
      {"--script .", "--script: \".\" is a folder, not a file"},
      {"--script ''", "--script: \"\": No such file or directory"},
      {"--dump-screen ''", "cannot write \"\""},
      {"--dump-screen .", "Is a directory"},
      {"--dump-screen /nonexistent/x", "\"/nonexistent/x\": No such file"},
      {"--dump-screen fresh.txt --ems lots", "--ems"},
      {"--mount ''", "expected L=DIR"},
      {"--drive-a missing.img", "\"missing.img\" does not exist (for a new blank disk there, give \"missing.img,new\")"},
      {"--drive-b no/such.img", "--drive-b: \"no/such.img\": the folder does not exist\n"},
      {"--mount E=.,size=18014398509481984", "at most 18014398509481983 KB"},
      {"save a.img a.td", "save starts a job: put it first"},
      {"--dump-colours /nonexistent/x", "\"/nonexistent/x\": No such file"},
      {"--screen terminal", "standard input and output to be a terminal; without one, use --screen none"},
  };
  for (const Case& c : cases) {
    auto result = RunIn(folder_, kBinary + " --screen none " + c.args);
    EXPECT_EQ(result.exit_status, 2) << c.args;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.args << ": " << result.err;
    EXPECT_EQ(result.out, "") << "nothing started for " << c.args;
    // The first word of the case, "--ems" from "--ems lots"; with no space, find gives npos and
    // the whole string is taken.
    const std::string option = c.args.substr(0, c.args.find(' '));
    // First and last position agree when the word occurs once, and also when it is absent, so the
    // fresh.txt row passes even if its error names just --ems.
    EXPECT_EQ(result.err.find(option), result.err.rfind(option)) << "the option named once: " << result.err;
  }
  // In that row the dump file is acceptable and a later option is refused, so a file created
  // merely to test for writing would show up here.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/fresh.txt")) << "the dump file's check leaves nothing behind";
}

// The files are checked at start, yet the disk can fill up by the end: a dump that does
// not reach its file whole is an error, not a clean run.
TEST_F(BinaryTest, ADumpFileThatCannotBeWrittenAtTheEndEndsWithTwoAndSaysSo) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  // The script leaves through the exit prompt, so the run itself succeeds and status 2 can come
  // only from the dump.
  Write("keys.txt", "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
  for (const std::string option : {"--dump-screen", "--dump-colours"}) {
    // /dev/full can be opened for writing, but every write to it fails with "no space left on
    // device".
    auto result = RunIn(folder_, kBinary + " --screen none --script keys.txt " + option + " /dev/full");
    EXPECT_EQ(result.exit_status, 2) << option << ": " << result.err;
    EXPECT_NE(result.err.find(option + ": cannot write \"/dev/full\""), std::string::npos) << result.err;
  }
}

// An output file is replaced whole: a write cut short (here the 6,000 bytes of a colours
// dump by a 4 KB file-size limit) leaves the old file as it was and nothing beside it; a
// symlinked one is written through its link, which stays a link.
TEST_F(BinaryTest, AnOutputFileIsReplacedWholeOrNotAtAll) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  Write("keys.txt", "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
  const std::string old_text = "the last run's file\n";
  Write("old.txt", old_text);
  // The dump is 25 rows of 240 bytes, 80 cells of three characters with the newline in place of
  // the last space, which makes the 6,000. The shell's limit is inherited by the program. Crossing
  // it raises SIGXFSZ, which by default kills the process, so status 2 also requires the program
  // to survive the signal and see the failed write.
  auto cut = RunIn(folder_, "ulimit -f 4 && " + kBinary + " --screen none --script keys.txt --dump-colours old.txt");
  EXPECT_EQ(cut.exit_status, 2) << cut.err;
  EXPECT_NE(cut.err.find("--dump-colours: cannot write"), std::string::npos) << cut.err;
  EXPECT_EQ(harness::PcHarness::ReadFile(folder_ + "/old.txt"), old_text);

  for (const std::string option : {"--dump-screen", "--dump-colours", "--report"}) {
    SCOPED_TRACE(option);
    // The previous pass replaced this text through the link, so it is put back to make the
    // comparison below mean something.
    Write("old.txt", old_text);
    // The link's target is relative and resolves against the folder holding the link.
    std::filesystem::create_symlink("old.txt", folder_ + "/link.txt");
    auto linked = RunIn(folder_, kBinary + " --screen none --script keys.txt " + option + " link.txt");
    EXPECT_EQ(linked.exit_status, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "/link.txt"));
    const std::string written = harness::PcHarness::ReadFile(folder_ + "/old.txt");
    EXPECT_TRUE(!written.empty() && written != old_text) << "the new file, through the link";
    // Removes the link and not its target; create_symlink would throw on the next pass if the name
    // were still taken.
    std::filesystem::remove(folder_ + "/link.txt");
  }
  // Covers the cut run and the three linked ones: a name containing ".writing-" would be a
  // leftover of an unfinished replacement.
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".writing-"), std::string::npos) << entry.path();
}

// TMPDIR naming a folder that is not there: the run and the job say so instead of aborting.
TEST_F(BinaryTest, AMissingTempFolderIsReportedNotACrash) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  // 368,640 bytes is 360 x 1024, a full 360K disk, so the save has a valid source and fails for
  // the temp folder alone.
  Write("a.img", std::string(368640, '\0'));
  for (const char* args : {" --screen none", " save a.img a.td --screen none"}) {
    // The assignment in front of the command sets TMPDIR for that one process.
    auto result = RunIn(folder_, "TMPDIR=/nonexistent " + kBinary + args);
    EXPECT_EQ(result.exit_status, 2) << args << ": " << result.err;
    EXPECT_NE(result.err.find("no temp folder (TMPDIR): No such file or directory"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << args;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/a.td"));
}

// Started in a folder that was removed meanwhile, the run has no C: and a job no place for
// its image; each says so.
TEST_F(BinaryTest, ACurrentFolderThatIsGoneIsReportedNotACrash) {
  // Named by its absolute path below, since a relative one could not be resolved from a removed
  // folder.
  Write("a.img", std::string(368640, '\0'));
  struct Case {
    std::string args, says;
  } cases[] = {
      {" --screen none", "drive C: is the current folder, and it cannot be found"},
      {" save " + ShellQuote(folder_ + "/a.img") + " x.td --screen none", "\"x.td\": no folder for the save can be made beside it"},
  };
  for (const Case& c : cases) {
    // The shell removes the folder it stands in by way of its parent, because rmdir refuses ".".
    // The && chain starts the program only once the folder is gone, and the next case can then
    // make it again.
    auto result = RunIn(folder_, "mkdir gone && cd gone && rmdir ../gone && " + kBinary + c.args);
    EXPECT_EQ(result.exit_status, 2) << c.args << ": " << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.args << ": " << result.err;
  }
}

TEST_F(BinaryTest, ControlBytesFromOutsideReachStandardErrorEscaped) {
  // ESC ] 0 ; text BEL is the terminal sequence that sets a window title; printed raw, it would
  // act on the user's terminal instead of being shown.
  const std::string title = "\x1b]0;owned\x07";
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  Write("bad.txt", "key enter\n" + title + "\n");
  Write("not" + title + ".img", std::string(1000, '\0'));
  Write("wait.txt", "expect \"" + title + "\"\n");
  // The same bytes arrive by four routes: a word in a script, a file name, an option value and a
  // text the script waits for. The last needs a started program, hence the configuration file.
  const std::string cases[] = {
      "--script bad.txt",
      "--drive-a " + ShellQuote("not" + title + ".img"),
      "--screen " + ShellQuote(title),
      "--script wait.txt",
  };
  for (const std::string& args : cases) {
    auto result = RunIn(folder_, kBinary + " --screen none " + args);
    EXPECT_NE(result.exit_status, 0) << args;
    EXPECT_EQ(result.err.find_first_of("\x1b\x07"), std::string::npos) << args << ": " << result.err;
    // The doubled backslashes look for the escape spelled out in printable characters, with the
    // text between left readable.
    EXPECT_NE(result.err.find("\\x1b]0;owned\\x07"), std::string::npos) << args << ": " << result.err;
  }
}

// The run stops where the script ends, with the menu on the screen: the colours file holds
// the attribute of every cell of it, the menu bar a cyan band with the current title white.
TEST_F(BinaryTest, ColoursOfTheFinalScreenGoToTheColoursFile) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  Write("keys.txt", "expect \"Start copy\"\nkey right\nexpect \"Select source driver\"\n");
  auto result = RunIn(folder_, kBinary + " --screen none --script keys.txt --dump-colours colours.txt");
  // Status 3 because the program was still running when the script ended; the colours file must be
  // written all the same.
  EXPECT_EQ(result.exit_status, 3) << result.err;
  std::ifstream dump(folder_ + "/colours.txt");
  std::vector<std::string> rows;
  for (std::string line; std::getline(dump, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 25u);
  // Two hex digits a cell and one space between cells: 80 x 2 + 79 = 239 characters, with no space
  // at the end.
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 80u * 3 - 1) << row;
  std::string menu_bar;
  for (int column = 1; column <= 80; ++column) {
    // Columns count from 1, so the highlighted title fills 16 to 21. In a PC text attribute the
    // high digit is the background and the low one the foreground: 3F is white on cyan, 30 black
    // on cyan.
    const bool source = column >= 16 && column < 16 + 6;
    menu_bar += std::string(source ? "3F" : "30") + (column < 80 ? " " : "");
  }
  EXPECT_EQ(rows[2], menu_bar);
  EXPECT_EQ(rows[23].substr(0, 5), "30 30") << "the prompt row, a cyan band too";
}

TEST_F(BinaryTest, FreeMemoryBelowWhatTheProgramTakesIsRefusedAndTheFigureHoldsToTheByte) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());  // a 1.2M source: 15K a cylinder
  Write("a.img", std::string(368640, '\0'));
  // 18463 is one byte under the minimum, for the menu and for a job alike.
  for (const char* refused : {"--screen none --free-memory 0", "--screen none --free-memory 18463",
                              "save a.img a.td --free-memory 18463"}) {
    auto result = RunIn(folder_, kBinary + " " + refused);
    EXPECT_EQ(result.exit_status, 2) << refused;
    // The figure after the last space of the arguments is the one the message must repeat.
    // Comparing the whole text also rules out further output on standard error.
    EXPECT_EQ(result.err, "trackdup: --free-memory: the program needs at least 18464 bytes; got " +
                              std::string(refused).substr(std::string(refused).rfind(' ') + 1) + "\n");
    EXPECT_EQ(result.out, "") << refused;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/a.td"));
  struct Case {
    const char* free_memory;
    // 18464 is the smallest amount accepted and leaves no room for a cylinder. The figure moves in
    // whole cylinders of 15K, so 110999 still shows 0 and a single byte more shows 15.
    const char* figure;
  } cases[] = {{"18464", "0/640K"}, {"110999", "0/640K"}, {"111000", "15/640K"}};
  for (const Case& c : cases) {
    // The script does the checking: a different figure on the screen leaves its first expect
    // unmet, and the status is then not 0.
    Write("keys.txt", std::string("expect \"Free memory : ") + c.figure +
                          "\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
    auto result = RunIn(folder_, kBinary + " --screen none --ems none --script keys.txt --free-memory " + c.free_memory);
    EXPECT_EQ(result.exit_status, 0) << c.free_memory << ": " << result.err;
  }
}

TEST_F(BinaryTest, HelpAndVersion) {
  auto help = RunIn(folder_, kBinary + " --help");
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("--drive-a"), std::string::npos);
  EXPECT_NE(help.out.find("PATH,new"), std::string::npos);
  auto short_help = RunIn(folder_, kBinary + " -h");
  EXPECT_EQ(short_help.exit_status, 0);
  EXPECT_EQ(short_help.out, help.out);
  auto version = RunIn(folder_, kBinary + " --version");
  EXPECT_EQ(version.exit_status, 0);
  // The pieces are joined as adjacent string literals, so TRACKDUP_VERSION has to be defined as a
  // quoted string.
  EXPECT_EQ(version.out, "trackdup " TRACKDUP_VERSION "\n");
}

// Each usage names every job, and says of init what init does.
TEST_F(BinaryTest, UsagesAgreeOnTheJobs) {
  struct Case {
    const char* args;
    std::vector<std::string> says;
  } cases[] = {
      {" --help", {"trackdup copy SRC DST | save SRC FILE.TD | restore FILE.TD DST | init", "trackdup info IMAGE..."}},
      {" copy --help", {"trackdup copy SRC DST | save SRC FILE.TD | restore FILE.TD DST", "trackdup init",
                        "trackdup info IMAGE...", "it replaces one only with --replace"}},
  };
  for (const Case& c : cases) {
    // kBinary ends without a space, so the arguments in this table bring their own.
    auto help = RunIn(folder_, kBinary + c.args);
    EXPECT_EQ(help.exit_status, 0) << c.args;
    for (const std::string& text : c.says) EXPECT_NE(help.out.find(text), std::string::npos) << c.args << ": " << text;
    EXPECT_EQ(help.out.find("never replaces"), std::string::npos) << c.args;
  }
}

TEST_F(BinaryTest, ResetSwitchReachesTheProgramAsItsCommandLine) {
  // Settings that differ from the default, such as a 1.4M source where the default has 1.2M, so
  // the final comparison can hold only if the run rewrote the file.
  Write("TRDUP.CFG", "B\r\nB\r\n1.4M\r\n720K\r\nEnable \r\nSide 1\r\nD:\\T.TMP\r\nC:\\A.DAT\r\nC:\\B.DAT\r\n05\r\n40\r\n");
  Write("keys.txt", "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
  // /r is no option of the "--" kind; it is passed on to the program, which puts the default
  // configuration back. The same keys without it would leave the file alone.
  auto result = RunIn(folder_, kBinary + " --screen none --script keys.txt /r");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(harness::PcHarness::ReadFile(folder_ + "/TRDUP.CFG"), harness::DefaultConfigFile());
}

}  // namespace
