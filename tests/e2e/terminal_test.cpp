// The terminal front end in real terminals: the screen shows in the terminal's colours, the
// keypad moves the menu, the program costs nothing while it waits, Esc Esc leaves and the
// terminal is given back; a copy shows every mark as it happens, in every terminal, size
// and codeset that works; a terminal too small says how to leave, and that way works.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "pc_common/cp437.h"
#include "process_helpers.h"
#include "support/copier.h"
#include "support/pc_harness.h"
#include "tmux_session.h"
#include "vterm_session.h"

namespace {

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The settings of a short copy from A: to B: with Verify on, so that a blank target shows
// every mark: read, format, verify and write.
constexpr const char* kCopyConfig =
    "A\r\nB\r\n720K\r\n720K\r\nEnable \r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n03\r\n";

// Samples the screen until it shows `text`, adding the track map's marks to `seen`; the
// screens sampled go to `each` too.
bool SampleMarksUntil(const e2e::ScreenSession& session, const std::string& text, std::set<char>& seen,
                      const std::function<void(const std::string&)>& each = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string screen = session.Capture();
    for (char mark : harness::TrackMapCells(screen)) seen.insert(mark);
    if (each) each(screen);
    if (screen.find(text) != std::string::npos) return true;
  }
  return false;
}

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
  Write("TRDUP.CFG", kCopyConfig);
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
  ASSERT_TRUE(SampleMarksUntil(session, "Insert the target disk and press a key", seen)) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(SampleMarksUntil(session, "Start copy", seen)) << session.Capture();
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

// Below the least size the screen says how to leave: Ctrl-C, which ends the run as SIGINT
// does, with the copy made so far saved.
TEST_F(TerminalTest, TooSmallItNamesCtrlCWhichLeavesWithTheDisksSaved) {
  Write("TRDUP.CFG", kCopyConfig);
  Write("source.img", std::string(737280, '\xE5'));
  e2e::TmuxSession session(Command("--drive-speed fast --drive-a source.img --drive-b target.img,new"));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("Start copy")) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Insert the source disk and press a key")) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Insert the target disk and press a key")) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Start copy")) << session.Capture();
  ASSERT_TRUE(session.Resize(70, 20));
  ASSERT_TRUE(session.WaitFor("press Ctrl-C to leave")) << session.Capture();
  EXPECT_NE(session.Capture().find("at least 80 x 24 characters (now 70 x 20)"), std::string::npos) << session.Capture();
  session.SendKeys("C-c");
  EXPECT_TRUE(session.WaitFor("exit status 130")) << session.Capture();
  EXPECT_EQ(session.Capture().find("press Ctrl-C"), std::string::npos) << "the terminal is given back";
  // Tracks 0 to 3 of the copy: four cylinders of 2 sides, 9 sectors of 512 bytes.
  EXPECT_EQ(e2e::Slurp(folder_ + "/target.img").substr(0, 4 * 2 * 9 * 512), std::string(4 * 2 * 9 * 512, '\xE5'));
}

struct TerminalCase {
  const char* term;
  int rows;
  bool utf8;  // the locale's codeset; a terminal in the C locale decodes no UTF-8
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.term << " 80 x " << c.rows << (c.utf8 ? " UTF-8" : " C locale");
}

std::string CaseName(const testing::TestParamInfo<TerminalCase>& info) {
  std::string name = info.param.term;
  std::replace(name.begin(), name.end(), '-', '_');
  return name + "_80x" + std::to_string(info.param.rows) + (info.param.utf8 ? "_utf8" : "_c_locale");
}

// Every character a terminal shows is one of the screen's own: a glyph of code page 437 in
// UTF-8, and in the C locale printable ASCII or a line of the line-drawing set.
void ExpectOnlyScreenCharacters(const std::string& screen, bool utf8) {
  static const std::string kLines = "┌┐└┘├┤┬┴┼─│";
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    if (utf8) {
      EXPECT_TRUE(pc::Utf8ToCp437(line).has_value()) << "a character the screen cannot show: " << line;
      continue;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] >= 0x20 && line[i] < 0x7F) continue;
      const size_t glyph = kLines.find(line.substr(i, 3));
      ASSERT_TRUE(glyph != std::string::npos && glyph % 3 == 0) << "not ASCII nor a line: " << line;
      i += 2;
    }
  }
}

class EveryTerminal : public TerminalTest, public testing::WithParamInterface<TerminalCase> {};

// The menu with its boxes drawn in lines, a copy with its marks, and an exit that leaves the
// terminal clean: 24 rows show the screen without its title row.
TEST_P(EveryTerminal, ShowsTheMenuACopyAndTheExit) {
  const TerminalCase& c = GetParam();
  Write("TRDUP.CFG", kCopyConfig);
  Write("source.img", std::string(737280, '\xE5'));
  const std::string command = std::string("export LC_ALL=") + (c.utf8 ? "C.UTF-8" : "C") + "; " +
                              Command("--drive-speed fast --drive-a source.img --drive-b target.imd,new");
  std::unique_ptr<e2e::ScreenSession> session;
  if (c.utf8) {
    session = std::make_unique<e2e::TmuxSession>(command, e2e::TmuxOptions{.term = c.term, .record_path = {}, .columns = 80, .rows = c.rows});
  } else {
    session = std::make_unique<e2e::VtermSession>(command, e2e::VtermOptions{c.term, 80, c.rows, false});
  }
  ASSERT_TRUE(session->started());
  ASSERT_TRUE(session->WaitFor("Start copy")) << session->Capture();
  const std::string menu = session->Capture();
  const std::string top_row = menu.substr(0, menu.find('\n'));
  EXPECT_NE(top_row.find(c.rows == 25 ? "** Trackdup V5.1 **" : "Track-by-track diskette copier"), std::string::npos)
      << menu;
  EXPECT_NE(menu.find(c.utf8 ? "╔══════╤════" : "┌──────┬────"), std::string::npos) << "the map's box in lines\n" << menu;
  EXPECT_NE(menu.find(c.utf8 ? "║  Source drive : A" : "│  Source drive : A"), std::string::npos) << menu;
  ExpectOnlyScreenCharacters(menu, c.utf8);

  session->SendKeys("Enter");
  ASSERT_TRUE(session->WaitFor("Insert the source disk and press a key")) << session->Capture();
  session->SendKeys("Enter");
  std::set<char> seen;
  const auto check = [&c](const std::string& screen) { ExpectOnlyScreenCharacters(screen, c.utf8); };
  ASSERT_TRUE(SampleMarksUntil(*session, "Insert the target disk and press a key", seen, check)) << session->Capture();
  session->SendKeys("Enter");
  ASSERT_TRUE(SampleMarksUntil(*session, "Start copy", seen, check)) << session->Capture();
  for (char mark : {'R', 'F', 'V', 'W'}) EXPECT_EQ(seen.count(mark), 1u) << "mark " << mark << " never seen";

  session->SendKeys("Escape");
  EXPECT_TRUE(session->WaitFor("Press <Esc> to DOS , <Enter> to menu.")) << session->Capture();
  session->SendKeys("Escape");
  EXPECT_TRUE(session->WaitFor("exit status 0")) << session->Capture();
  const std::string after = session->Capture();
  EXPECT_EQ(after.find("Track-by-track"), std::string::npos) << "the program's screen is gone\n" << after;
  EXPECT_EQ(after.find("Start copy"), std::string::npos) << after;
  ExpectOnlyScreenCharacters(after, c.utf8);
  if (!c.utf8) {
    const std::string& output = static_cast<const e2e::VtermSession&>(*session).Output();
    EXPECT_EQ(std::count_if(output.begin(), output.end(), [](char byte) { return byte & 0x80; }), 0)
        << "bytes of UTF-8 sent to a terminal that does not decode it";
  }
}

std::vector<TerminalCase> EveryTerminalCase() {
  std::vector<TerminalCase> cases;
  for (const char* term : {"xterm-256color", "xterm", "screen", "linux", "vt100"}) {
    for (int rows : {25, 24}) {
      for (bool utf8 : {true, false}) cases.push_back({term, rows, utf8});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Terminals, EveryTerminal, testing::ValuesIn(EveryTerminalCase()), CaseName);

}  // namespace
