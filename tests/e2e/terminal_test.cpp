// The terminal front end in real terminals: the screen shows in the terminal's colours, the
// keypad moves the menu, the program costs nothing while it waits, Esc Esc leaves and the
// terminal is given back; a copy shows every mark as it happens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    folder_ = e2e::MakeFolder();
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }
  // The program in the folder, then its exit status on the terminal.
  std::string Command(const std::string& options) const {
    return "cd " + e2e::ShellQuote(folder_) + " && " + e2e::ShellQuote(TRACKDUP_BINARY) + " " + options +
           "; echo \"exit status $?\"; sleep 60";
  }
  std::string folder_;
};

TEST_F(TerminalTest, EachTerminalShowsItsColoursAndTheKeypadMovesTheMenu) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  struct Case {
    const char* term;
    bool colour;
    bool keypad;  // false: the description has no keypad-transmit mode, so keypad 6 is a 6
    const char* environment = "";
  };
  const Case kCases[] = {
      {"xterm-256color", true, true}, {"xterm", true, true}, {"screen", true, true},
      {"linux", true, false},         {"vt100", false, true},
      {"xterm-256color", false, true, "export NO_COLOR=1; "}, {"linux", true, false, "export NO_COLOR=; "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.environment) + c.term);
    const std::string record = folder_ + "/" + std::to_string(&c - kCases) + ".out";
    e2e::TmuxSession session(std::string(c.environment) + Command(""), {.term = c.term, .record_path = record});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.WaitFor("Start copy")) << session.Capture();
    EXPECT_NE(session.Capture().find("╔"), std::string::npos) << "box drawing in its glyphs";
    // The cyan bands: a cyan background, or reverse video without colours.
    const std::string output = e2e::Slurp(record);
    EXPECT_EQ(output.find("\x1b[46m") != std::string::npos, c.colour) << "cyan background";
    if (!c.colour) {
      EXPECT_NE(output.find("\x1b[7m"), std::string::npos) << "reverse video";
    }

    session.SendKeys(c.keypad ? "KP6" : "Right");
    EXPECT_TRUE(session.WaitFor("Select source driver")) << session.Capture();
    session.SendKeys(c.keypad ? "KP4 KP4" : "Left Left");
    EXPECT_TRUE(session.WaitFor("Enter path and filename of temp-file")) << session.Capture();

    if (c.term == kCases[0].term) {
      // Waiting at the menu, the program sleeps.
      const int program = e2e::ChildOf(std::atoi(session.Query("#{pane_pid}").c_str()));
      ASSERT_GT(program, 0);
      const long before = e2e::CpuMilliseconds(program);
      std::this_thread::sleep_for(std::chrono::seconds(4));
      EXPECT_LT(e2e::CpuMilliseconds(program) - before, 40) << "processor time over 4 s at the menu";
    }
    session.SendKeys("Escape");
    EXPECT_TRUE(session.WaitFor("Press <Esc> to DOS , <Enter> to menu.")) << session.Capture();
    session.SendKeys("Escape");
    EXPECT_TRUE(session.WaitFor("exit status 0")) << session.Capture();
    EXPECT_EQ(session.Capture().find("Trackdup V5.1"), std::string::npos) << "the program's screen is gone";
    EXPECT_EQ(session.Capture().find("(no disk)"), std::string::npos) << "the drive rows are gone";
  }
}

TEST_F(TerminalTest, WithoutAKeyboardTheProgramDoesNotStart) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  // The program's own time is what counts, not how long a busy machine takes to start tmux.
  e2e::TmuxSession session("cd " + e2e::ShellQuote(folder_) + " && start=$(date +%s%N); " +
                           e2e::ShellQuote(TRACKDUP_BINARY) + " </dev/null; echo \"exit status $? after $(( ($(date " +
                           "+%s%N) - start) / 1000000 )) ms\"; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("exit status 2 after")) << session.Capture();
  std::smatch took;
  const std::string screen = session.Capture();
  ASSERT_TRUE(std::regex_search(screen, took, std::regex("exit status 2 after ([0-9]+) ms"))) << screen;
  EXPECT_LT(std::stoi(took[1]), 1000) << "milliseconds before the program gave up";
  EXPECT_NE(screen.find("--screen none"), std::string::npos) << screen;
}

// A disk whose file name holds a terminal's title command: the drive row shows the name
// with its control bytes escaped, and nothing of it reaches the terminal raw.
TEST_F(TerminalTest, AnImageNameHoldingControlBytesIsShownEscaped) {
  Write("TRDUP.CFG", harness::DefaultConfigFile());
  const std::string name = "a\x1b]0;owned\x07.img";
  Write(name, std::string(737280, '\xE5'));
  const std::string record = folder_ + "/name.out";
  e2e::TmuxSession session(Command("--drive-a " + e2e::ShellQuote(name)), {.record_path = record});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("A: a\\x1b]0;owned\\x07.img")) << session.Capture();
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("Press <Esc> to DOS , <Enter> to menu.")) << session.Capture();
  session.SendKeys("Escape");
  EXPECT_TRUE(session.WaitFor("exit status 0")) << session.Capture();
  const std::string output = e2e::Slurp(record);
  EXPECT_EQ(output.find("\x1b]"), std::string::npos) << "a title command reached the terminal";
  EXPECT_EQ(output.find('\x07'), std::string::npos);
}

// A copy at fast speed onto a blank disk with Verify on: every track is read (R), then
// written, which fails on the blank track, formatted (F), verified (V) and written (W). Each
// mark is on the terminal for the time its operation takes, so the screens sampled during
// the copy, and the terminal's output, hold all four.
TEST_F(TerminalTest, ACopyShowsEveryMarkAsItHappens) {
  Write("TRDUP.CFG", "A\r\nB\r\n720K\r\n720K\r\nEnable \r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n03\r\n");
  Write("source.img", std::string(737280, '\xE5'));
  const std::string record = folder_ + "/copy.out";
  e2e::TmuxSession session(Command("--drive-speed fast --drive-a source.img --drive-b target.imd,new"),
                           {.record_path = record});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("Start copy")) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Insert the source disk and press a key")) << session.Capture();
  session.SendKeys("Enter");
  std::set<char> seen;
  auto sample_until = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string screen = session.Capture();
      for (char mark : harness::TrackMapCells(screen)) seen.insert(mark);
      if (screen.find(text) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(sample_until("Insert the target disk and press a key")) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(sample_until("Start copy")) << session.Capture();
  for (char mark : {'R', 'F', 'V', 'W'}) EXPECT_EQ(seen.count(mark), 1u) << "mark " << mark << " never seen";

  // In the output: each mark written into a map cell (rows 9 to 12, columns 15 to 55).
  const std::string output = e2e::Slurp(record);
  for (char mark : {'R', 'F', 'V', 'W'}) {
    const std::regex drawn(std::string("\x1b\\[(9|1[0-2]);(1[5-9]|[2-4][0-9]|5[0-5])H(\x1b\\[[0-9;]*m)*") + mark);
    EXPECT_TRUE(std::regex_search(output, drawn)) << "mark " << mark << " never sent";
  }
  session.SendKeys("Escape");
  EXPECT_TRUE(session.WaitFor("Press <Esc> to DOS , <Enter> to menu.")) << session.Capture();
  session.SendKeys("Escape");
  EXPECT_TRUE(session.WaitFor("exit status 0")) << session.Capture();
}

}  // namespace
