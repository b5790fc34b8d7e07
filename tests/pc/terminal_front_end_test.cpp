#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "pc/front_end/front_end.h"
#include "pc/front_end/terminal_translation.h"

namespace pc {
namespace {

using Kind = HostEvent::Kind;

std::optional<HostEvent> Key(uint8_t scan, uint8_t character) {
  return HostEvent{Kind::kKey, {scan, character}};
}
std::optional<HostEvent> Only(Kind kind) { return HostEvent{kind, {}}; }

std::string Describe(const std::optional<HostEvent>& event) {
  if (!event) return "nothing";
  return "kind " + std::to_string(static_cast<int>(event->kind)) + " scan " +
         std::to_string(event->key.scan) + " character " + std::to_string(event->key.character);
}

void ExpectSameEvent(const std::optional<HostEvent>& actual, const std::optional<HostEvent>& expected) {
  EXPECT_EQ(Describe(actual), Describe(expected));
}

TEST(TerminalKeys, CharactersAndKeyCodes) {
  struct Case {
    int input;
    bool is_key_code;
    std::optional<HostEvent> expected;
  };
  const Case kCases[] = {
      {'a', false, Key(0x1E, 'a')},     {'A', false, Key(0x1E, 'A')},
      {'1', false, Key(0x02, '1')},     {' ', false, Key(0x39, ' ')},
      {'\r', false, Key(0x1C, 0x0D)},   {'\n', false, Key(0x1C, 0x0D)},
      {'\t', false, Key(0x0F, 0x09)},   {0x08, false, Key(0x0E, 0x08)},
      {0x7F, false, Key(0x0E, 0x08)},   {0x1B, false, Key(0x01, 0x1B)},
      {0x01, false, Key(0x1E, 0x01)},   {0x03, false, Only(Kind::kCtrlBreak)},
      {0x00, false, std::nullopt},      {0xE9, false, Key(0, 0x82)},  // é
      {0x2554, false, Key(0, 0xC9)},    {0x20AC, false, std::nullopt},  // ╔ and €
      {KEY_UP, false, std::nullopt},  // a character that happens to share a key code's number
      {KEY_UP, true, Key(0x48, 0)},     {KEY_DOWN, true, Key(0x50, 0)},
      {KEY_LEFT, true, Key(0x4B, 0)},   {KEY_RIGHT, true, Key(0x4D, 0)},
      {KEY_HOME, true, Key(0x47, 0)},   {KEY_END, true, Key(0x4F, 0)},
      {KEY_PPAGE, true, Key(0x49, 0)},  {KEY_NPAGE, true, Key(0x51, 0)},
      {KEY_IC, true, Key(0x52, 0)},     {KEY_DC, true, Key(0x53, 0)},
      {KEY_A1, true, Key(0x47, '7')},   {KEY_C3, true, Key(0x51, '3')},
      {KEY_B2, true, Key(0x4C, '5')},
      {KEY_ENTER, true, Key(0x1C, 0x0D)}, {KEY_BACKSPACE, true, Key(0x0E, 0x08)},
      {KEY_BTAB, true, Key(0x0F, 0)},   {KEY_F(1), true, Key(0x3B, 0)},
      {KEY_F(10), true, Key(0x44, 0)},  {KEY_F(11), true, Only(Kind::kNextDiskA)},
      {KEY_F(12), true, Only(Kind::kNextDiskB)}, {KEY_F(13), true, std::nullopt},
      {KEY_MOUSE, true, std::nullopt},  {'a', true, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "input " << c.input << (c.is_key_code ? " (key code)" : ""));
    ExpectSameEvent(TranslateTerminalKey(c.input, c.is_key_code), c.expected);
  }
}

TEST(TerminalKeys, EscapeSequencesCursesLeftUndecoded) {
  const std::pair<const char*, std::optional<HostEvent>> kCases[] = {
      {"", Key(0x01, 0x1B)},       {"[A", Key(0x48, 0)},        {"OA", Key(0x48, 0)},
      {"[D", Key(0x4B, 0)},        {"[H", Key(0x47, 0)},        {"OF", Key(0x4F, 0)},
      {"[1~", Key(0x47, 0)},       {"[2~", Key(0x52, 0)},       {"[3~", Key(0x53, 0)},
      {"[4~", Key(0x4F, 0)},       {"[5~", Key(0x49, 0)},       {"[6~", Key(0x51, 0)},
      {"OP", Key(0x3B, 0)},        {"OS", Key(0x3E, 0)},        {"[15~", Key(0x3F, 0)},
      {"[17~", Key(0x40, 0)},      {"[21~", Key(0x44, 0)},      {"[23~", Only(Kind::kNextDiskA)},
      {"[24~", Only(Kind::kNextDiskB)}, {"x", std::nullopt},   {"[1;5A", std::nullopt},
      {"[3;2~", std::nullopt},     {"[99~", std::nullopt},      {"[~", std::nullopt},
      {"[Z", std::nullopt},        {"OX", std::nullopt},
      // The keypad in keypad-transmit mode: digits with NumLock, on the arrows' scan codes.
      {"Ot", Key(0x4B, '4')},      {"Ov", Key(0x4D, '6')},      {"Ox", Key(0x48, '8')},
      {"Or", Key(0x50, '2')},      {"Op", Key(0x52, '0')},      {"Oy", Key(0x49, '9')},
      {"On", Key(0x53, '.')},      {"OM", Key(0x1C, 0x0D)},
  };
  for (const auto& [sequence, expected] : kCases) {
    SCOPED_TRACE(testing::Message() << "ESC " << sequence);
    ExpectSameEvent(TranslateEscapeSequence(sequence), expected);
  }
}

TEST(TerminalColours, AttributesInEachColourDepth) {
  struct Case {
    uint8_t attribute;
    ColourDepth depth;
    CellLook expected;  // foreground, background, bold, reverse
  };
  const Case kCases[] = {
      {0x07, ColourDepth::kSixteenColours, {COLOR_WHITE, COLOR_BLACK, false, false}},
      {0x1E, ColourDepth::kSixteenColours, {8 + COLOR_YELLOW, COLOR_BLUE, false, false}},
      {0x9E, ColourDepth::kSixteenColours, {8 + COLOR_YELLOW, COLOR_BLUE, false, false}},
      {0x4F, ColourDepth::kSixteenColours, {8 + COLOR_WHITE, COLOR_RED, false, false}},
      {0x38, ColourDepth::kSixteenColours, {8 + COLOR_BLACK, COLOR_CYAN, false, false}},
      {0x1E, ColourDepth::kEightColours, {COLOR_YELLOW, COLOR_BLUE, true, false}},
      {0x71, ColourDepth::kEightColours, {COLOR_BLUE, COLOR_WHITE, false, false}},
      {0x0C, ColourDepth::kEightColours, {COLOR_RED, COLOR_BLACK, true, false}},
      {0x65, ColourDepth::kEightColours, {COLOR_MAGENTA, COLOR_YELLOW, false, false}},
      // Monochrome: the work area and the blue rows plain, the cyan bands reversed, bright
      // text bold, and bright text on a band a bold gap in it.
      {0x70, ColourDepth::kMonochrome, {-1, -1, false, false}},
      {0x79, ColourDepth::kMonochrome, {-1, -1, true, false}},
      {0x0F, ColourDepth::kMonochrome, {-1, -1, true, false}},
      {0x1F, ColourDepth::kMonochrome, {-1, -1, true, false}},
      {0x30, ColourDepth::kMonochrome, {-1, -1, false, true}},
      {0x3F, ColourDepth::kMonochrome, {-1, -1, true, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{c.attribute});
    const CellLook look = LookOfAttribute(c.attribute, c.depth);
    EXPECT_EQ(look.foreground, c.expected.foreground);
    EXPECT_EQ(look.background, c.expected.background);
    EXPECT_EQ(look.bold, c.expected.bold);
    EXPECT_EQ(look.reverse, c.expected.reverse);
  }
}

// With colours, each of the PC's 128 colour combinations has a look of its own.
TEST(TerminalColours, EveryColourCombinationLooksItsOwn) {
  for (ColourDepth depth : {ColourDepth::kSixteenColours, ColourDepth::kEightColours}) {
    std::set<std::tuple<short, short, bool>> looks;
    for (int attribute = 0; attribute < 0x80; ++attribute) {
      const CellLook look = LookOfAttribute(static_cast<uint8_t>(attribute), depth);
      looks.insert({look.foreground, look.background, look.bold});
      EXPECT_EQ(LookOfAttribute(static_cast<uint8_t>(attribute | 0x80), depth), look) << "blink is ignored";
    }
    EXPECT_EQ(looks.size(), 128u);
  }
}

// In every depth the parts of the screen that tell the user where they are stay apart: the
// highlighted menu title from the others, the prompt row from the work area and the status
// row, and the read, format and write marks from each other.
TEST(TerminalColours, TheScreensPartsStayApartInEveryDepth) {
  const std::pair<uint8_t, uint8_t> kApart[] = {
      {0x3F, 0x30}, {0x30, 0x70}, {0x30, 0x1F}, {0x79, 0x74}, {0x7E, 0x74},
  };
  for (ColourDepth depth : {ColourDepth::kSixteenColours, ColourDepth::kEightColours, ColourDepth::kMonochrome}) {
    for (const auto& [one, other] : kApart) {
      EXPECT_NE(LookOfAttribute(one, depth), LookOfAttribute(other, depth))
          << std::hex << int{one} << " and " << int{other} << " in depth " << static_cast<int>(depth);
    }
  }
}

// The front end in a child process on a pseudo-terminal: the bytes it writes and the events
// it reads from the keys written to the terminal's other side.
class TerminalOnPty : public testing::Test {
 protected:
  static constexpr auto kPatience = std::chrono::seconds(10);

  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (events_ >= 0) close(events_);
  }

  // body runs in the child with the front end made; what it returns goes up the event pipe.
  void Start(int columns, int rows, const std::function<void(FrontEnd&, int event_pipe)>& body) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      close(pipe_ends[0]);
      setenv("TERM", "xterm-256color", 1);
      std::unique_ptr<FrontEnd> front_end = MakeTerminalFrontEnd();
      if (!front_end) _exit(2);
      body(*front_end, pipe_ends[1]);
      front_end->Restore();
      _exit(0);
    }
    close(pipe_ends[1]);
    events_ = pipe_ends[0];
  }

  static void SendEvents(FrontEnd& front_end, int event_pipe, int count) {
    for (int i = 0; i < count; ++i) {
      const std::optional<HostEvent> event = front_end.WaitEvent(10000);
      const uint8_t record[3] = {static_cast<uint8_t>(event ? static_cast<int>(event->kind) : 0xFF),
                                 event ? event->key.scan : uint8_t{0}, event ? event->key.character : uint8_t{0}};
      if (write(event_pipe, record, sizeof record) != sizeof record) _exit(3);
    }
  }

  // Reads the terminal output until it holds the text (false on giving up).
  bool WaitForOutput(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadSome(master_, output_);
    }
    return true;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next event the child read; the terminal output keeps draining meanwhile.
  std::optional<HostEvent> NextEvent() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (records_.size() < 3 && std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{events_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, 2, 100) < 0) break;
      if (fds[1].revents & POLLIN) ReadSome(master_, output_);
      if ((fds[0].revents & (POLLIN | POLLHUP)) && !ReadSome(events_, records_)) break;
    }
    if (records_.size() < 3) return std::nullopt;
    const std::string record = records_.substr(0, 3);
    records_.erase(0, 3);
    if (static_cast<uint8_t>(record[0]) == 0xFF) return std::nullopt;
    return HostEvent{static_cast<Kind>(record[0]), {static_cast<uint8_t>(record[1]), static_cast<uint8_t>(record[2])}};
  }

  // How the child ended, with the output until its end.
  int Finish() {
    int status = 0;
    while (ReadSome(master_, output_)) {
    }
    waitpid(child_, &status, 0);
    child_ = -1;
    return status;
  }

  static bool ReadSome(int fd, std::string& into) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    into.append(buffer, static_cast<size_t>(got));
    return true;
  }

  static std::array<uint8_t, 4000> ScreenWithBoxCorner() {
    std::array<uint8_t, 4000> video;
    for (size_t i = 0; i < video.size(); i += 2) {
      video[i] = ' ';
      video[i + 1] = 0x07;
    }
    const uint8_t kText[] = {0xC9, 0xCD, 'A', 0x01};
    for (size_t i = 0; i < sizeof kText; ++i) {
      video[i * 2] = kText[i];
      video[i * 2 + 1] = 0x1E;
    }
    return video;
  }

  pid_t child_ = -1;
  int master_ = -1, events_ = -1;
  std::string output_;
  std::string records_;  // event records read but not yet taken
};

TEST_F(TerminalOnPty, ShowsTheScreenAfterGrowingAndTranslatesKeys) {
  Start(70, 20, [](FrontEnd& front_end, int event_pipe) {
    const std::array<uint8_t, 4000> video = ScreenWithBoxCorner();
    front_end.Present({video.data(), 5, 3, true, "A: disk.img\nB: none"});
    SendEvents(front_end, event_pipe, 9);
  });
  ASSERT_TRUE(WaitForOutput("The screen needs at least 80 x 24 characters (now 70 x 20).")) << output_;
  EXPECT_NE(output_.find("press Ctrl-C to leave"), std::string::npos) << output_;
  // A key typed while the screen cannot be seen waits until it can.
  Type("x");
  pollfd event_ready = {events_, POLLIN, 0};
  EXPECT_EQ(poll(&event_ready, 1, 500), 0) << "a key reached the program while the screen was too small";
  winsize larger = {};
  larger.ws_col = 100;
  larger.ws_row = 30;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &larger), 0);
  ExpectSameEvent(NextEvent(), Key(0x2D, 'x'));
  ASSERT_TRUE(WaitForOutput("╔═A☺")) << output_;
  ASSERT_TRUE(WaitForOutput("B: none")) << output_;
  EXPECT_NE(output_.find("A: disk.img"), std::string::npos);

  // Ctrl-C must arrive as a key, not as SIGINT; "ESC [1~" is not in this terminal's
  // description, so the front end decodes it itself; the lone ESCs come last.
  // Esc twice at once is two keys.
  Type("\x1bOA\x03\x1b[23~\x1b[1~é\x1b\x1b");
  const std::optional<HostEvent> kExpected[] = {
      Key(0x48, 0), Only(Kind::kCtrlBreak), Only(Kind::kNextDiskA), Key(0x47, 0), Key(0, 0x82), Key(0x01, 0x1B),
      Key(0x01, 0x1B),
  };
  for (const std::optional<HostEvent>& expected : kExpected) ExpectSameEvent(NextEvent(), expected);
  Type("q");
  ExpectSameEvent(NextEvent(), Key(0x10, 'q'));

  const int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(output_.find("\x1b[?1049l"), std::string::npos) << "terminal not given back";
}

// The signals that ask the process to end are handled by the launcher, with the disks saved
// (tests/e2e/stop_signals_test.cpp); a crash still gives the terminal back here.
TEST_F(TerminalOnPty, GivesTheTerminalBackWhenItCrashes) {
  Start(100, 30, [](FrontEnd& front_end, int) {
    const std::array<uint8_t, 4000> video = ScreenWithBoxCorner();
    front_end.Present({video.data(), 1, 1, false, ""});
    std::raise(SIGABRT);
  });
  ASSERT_TRUE(WaitForOutput("╔═A☺")) << output_;
  const int status = Finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_NE(output_.find("\x1b[?1049l"), std::string::npos) << "terminal not given back";
}

}  // namespace
}  // namespace pc
