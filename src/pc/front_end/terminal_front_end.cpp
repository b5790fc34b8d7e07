// The PC's screen and keyboard on the host's terminal, through ncursesw. The 80 x 25 screen
// sits at the top-left corner; the drive status lines go below it when the terminal has room.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS  // keeps names such as move() and timeout() out of the way of C++
#include <curses.h>
#include <langinfo.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/cp437.h"
#include "pc/front_end/front_end.h"
#include "pc/front_end/terminal_translation.h"

namespace pc {

namespace {

constexpr int kColumns = 80, kRows = 25, kCells = kColumns * kRows;
constexpr int kResizeCheckMs = 100;

HostEvent KeyEvent(BiosKey key) { return {HostEvent::Kind::kKey, key}; }
HostEvent Event(HostEvent::Kind kind) { return {kind, {}}; }

constexpr BiosKey kEnterKey{scan::kEnter, 0x0D}, kEscKey{scan::kEsc, 0x1B};
constexpr BiosKey kBackspaceKey{scan::kBackspace, 0x08};

std::optional<HostEvent> FunctionKey(int number) {
  if (number >= 1 && number <= 10) return KeyEvent({static_cast<uint8_t>(scan::kF1 + number - 1), 0});
  // F11 and F12 belong to the PC itself: they put the next disk in line into A: or B:.
  if (number == 11) return Event(HostEvent::Kind::kNextDiskA);
  if (number == 12) return Event(HostEvent::Kind::kNextDiskB);
  return std::nullopt;
}

// The final letter of an ESC [ or ESC O cursor key sequence.
std::optional<HostEvent> CursorKeyOfLetter(char letter) {
  switch (letter) {
    case 'A': return KeyEvent({scan::kUp, 0});
    case 'B': return KeyEvent({scan::kDown, 0});
    case 'C': return KeyEvent({scan::kRight, 0});
    case 'D': return KeyEvent({scan::kLeft, 0});
    case 'H': return KeyEvent({scan::kHome, 0});
    case 'F': return KeyEvent({scan::kEnd, 0});
    default: return std::nullopt;
  }
}

// ESC [ n ~, the VT220 editing and function keys.
std::optional<HostEvent> TildeKey(int number) {
  switch (number) {
    case 1: case 7: return KeyEvent({scan::kHome, 0});
    case 2: return KeyEvent({scan::kIns, 0});
    case 3: return KeyEvent({scan::kDel, 0});
    case 4: case 8: return KeyEvent({scan::kEnd, 0});
    case 5: return KeyEvent({scan::kPgUp, 0});
    case 6: return KeyEvent({scan::kPgDn, 0});
    default: break;
  }
  // F1..F5 are 11..15, F6..F10 are 17..21, F11 and F12 are 23 and 24.
  if (number >= 11 && number <= 15) return FunctionKey(number - 10);
  if (number >= 17 && number <= 21) return FunctionKey(number - 11);
  if (number == 23 || number == 24) return FunctionKey(number - 12);
  return std::nullopt;
}

std::optional<HostEvent> TranslateKeyCode(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(12)) return FunctionKey(key - KEY_F0);
  switch (key) {
    case KEY_ENTER: return KeyEvent(kEnterKey);
    case KEY_BACKSPACE: return KeyEvent(kBackspaceKey);
    case KEY_BTAB: return KeyEvent({scan::kTab, 0});
    case KEY_UP: return KeyEvent({scan::kUp, 0});
    case KEY_DOWN: return KeyEvent({scan::kDown, 0});
    case KEY_LEFT: return KeyEvent({scan::kLeft, 0});
    case KEY_RIGHT: return KeyEvent({scan::kRight, 0});
    case KEY_HOME: case KEY_A1: case KEY_FIND: return KeyEvent({scan::kHome, 0});
    case KEY_END: case KEY_C1: case KEY_SELECT: return KeyEvent({scan::kEnd, 0});
    case KEY_PPAGE: case KEY_A3: return KeyEvent({scan::kPgUp, 0});
    case KEY_NPAGE: case KEY_C3: return KeyEvent({scan::kPgDn, 0});
    case KEY_IC: return KeyEvent({scan::kIns, 0});
    case KEY_DC: return KeyEvent({scan::kDel, 0});
    default: return std::nullopt;
  }
}

std::optional<HostEvent> TranslateCharacter(int character) {
  switch (character) {
    case 0x03: return Event(HostEvent::Kind::kCtrlBreak);  // raw mode hands Ctrl-C over as a byte
    case '\r': case '\n': return KeyEvent(kEnterKey);
    case 0x08: case 0x7F: return KeyEvent(kBackspaceKey);
    case 0x1B: return KeyEvent(kEscKey);
    case 0x00: return std::nullopt;
    default: break;
  }
  if (character > 0 && character < 0x80) return KeyEvent(KeyForCharacter(static_cast<uint8_t>(character)));
  // Other characters are typed as their code page 437 byte, when it has one.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (Cp437ToUnicode(static_cast<uint8_t>(byte)) == static_cast<char32_t>(character)) {
      return KeyEvent(KeyForCharacter(static_cast<uint8_t>(byte)));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<HostEvent> TranslateTerminalKey(int wch_or_key, bool is_key_code) {
  return is_key_code ? TranslateKeyCode(wch_or_key) : TranslateCharacter(wch_or_key);
}

std::optional<HostEvent> TranslateEscapeSequence(std::string_view after_escape) {
  if (after_escape.empty()) return KeyEvent(kEscKey);
  if (after_escape.size() < 2) return std::nullopt;  // Alt+key
  const char final_byte = after_escape.back();
  if (after_escape.front() == 'O' && after_escape.size() == 2) {
    if (final_byte >= 'P' && final_byte <= 'S') return FunctionKey(final_byte - 'P' + 1);
    return CursorKeyOfLetter(final_byte);
  }
  if (after_escape.front() != '[') return std::nullopt;
  const std::string_view parameters = after_escape.substr(1, after_escape.size() - 2);
  // Keys held with Shift, Ctrl or Alt carry a second parameter; the PC has no use for them.
  if (!std::all_of(parameters.begin(), parameters.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (final_byte == '~') {
    if (parameters.empty() || parameters.size() > 2) return std::nullopt;
    return TildeKey(std::stoi(std::string(parameters)));
  }
  return CursorKeyOfLetter(final_byte);
}

CellLook LookOfAttribute(uint8_t attribute, ColourDepth depth) {
  // Curses numbers its colours red-first where the PC numbers them blue-first.
  static constexpr std::array<short, 8> kCursesColour = {
      COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  const int foreground = attribute & 15, background = (attribute >> 4) & 7;
  const bool bright = foreground >= 8;
  const short base = kCursesColour[foreground & 7];
  CellLook look;
  look.background = kCursesColour[background];
  switch (depth) {
    case ColourDepth::kSixteenColours:
      look.foreground = static_cast<short>(bright ? base + 8 : base);
      look.pair = static_cast<short>(1 + background * 16 + foreground);
      break;
    case ColourDepth::kEightColours:
      look.foreground = base;
      look.bold = bright;
      look.pair = static_cast<short>(1 + background * 8 + (foreground & 7));
      break;
    case ColourDepth::kMonochrome:
      look.foreground = COLOR_WHITE;
      look.background = COLOR_BLACK;
      look.bold = bright;
      look.reverse = background != 0;
      break;
  }
  return look;
}

namespace {

// Lets the crash handlers and the exit hook give the terminal back whatever the way out.
// The signals that ask the process to end are the launcher's (stop_signals.h): they end it
// in order, with the disks saved.
volatile std::sig_atomic_t g_curses_active = 0;

constexpr std::array<int, 2> kFatalSignals = {SIGSEGV, SIGABRT};

void LeaveCurses() {
  if (g_curses_active) {
    g_curses_active = 0;
    endwin();
  }
}

void RestoreTerminalAndReraise(int signal_number) {
  LeaveCurses();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

class TerminalFrontEnd final : public FrontEnd {
 public:
  ~TerminalFrontEnd() override {
    Restore();
    if (screen_ != nullptr) delscreen(screen_);
  }

  bool Start() {
    std::setlocale(LC_ALL, "");
    // The glyphs need UTF-8; a terminal left in the C locale very likely speaks it anyway.
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
    set_term(screen_);
    raw();  // Ctrl-C comes in as a key, for the PC's Ctrl-Break
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);  // a lone Esc must not keep the user waiting
    if (has_colors() && start_color() == OK) {
      if (COLORS >= 16 && COLOR_PAIRS > kHighestColourPair) {
        depth_ = ColourDepth::kSixteenColours;
      } else if (COLORS >= 8 && COLOR_PAIRS > 64) {
        depth_ = ColourDepth::kEightColours;
      }
    }
    active_ = true;
    g_curses_active = 1;
    static const bool exit_hook_installed = std::atexit(LeaveCurses) == 0;
    (void)exit_hook_installed;
    struct sigaction restore_first = {};
    restore_first.sa_handler = RestoreTerminalAndReraise;
    sigemptyset(&restore_first.sa_mask);
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
      sigaction(kFatalSignals[i], &restore_first, &previous_actions_[i]);
    }
    return true;
  }

  void Present(const ScreenView& view) override {
    if (!active_) return;
    for (int cell = 0; cell < kCells; ++cell) {
      const uint8_t* shown = &shown_[cell * 2];
      const uint8_t* wanted = &view.video[cell * 2];
      if (shown[0] == wanted[0] && shown[1] == wanted[1]) continue;
      shown_[cell * 2] = wanted[0];
      shown_[cell * 2 + 1] = wanted[1];
      if (!redraw_all_) DrawCell(cell);
    }
    cursor_column_ = std::clamp(view.cursor_column, 1, kColumns);
    cursor_row_ = std::clamp(view.cursor_row, 1, kRows);
    cursor_visible_ = view.cursor_visible;
    const bool status_changed = view.drive_status != drive_status_;
    drive_status_ = view.drive_status;
    if (redraw_all_) {
      Redraw();
      return;
    }
    if (status_changed) DrawDriveStatus();
    PlaceCursorAndRefresh();
  }

  std::optional<HostEvent> WaitEvent(int timeout_ms) override {
    if (!active_) return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
      // Short slices: a resize signal that lands just before curses starts waiting would
      // otherwise go unnoticed until the wait ends. A negative timeout waits indefinitely.
      int wait_ms = kResizeCheckMs;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        wait_ms = std::clamp(static_cast<int>(left.count()), 0, kResizeCheckMs);
      }
      timeout(wait_ms);
      wint_t input = 0;
      const int got = get_wch(&input);
      if (got == ERR) {
        if (timeout_ms < 0 || Clock::now() < deadline) continue;
        return std::nullopt;
      }
      std::optional<HostEvent> event;
      if (got == KEY_CODE_YES && input == KEY_RESIZE) {
        redraw_all_ = true;
        Redraw();
      } else if (got == KEY_CODE_YES) {
        event = TranslateTerminalKey(static_cast<int>(input), true);
      } else if (input == 0x1B) {
        event = TranslateEscapeSequence(ReadRestOfEscapeSequence());
      } else {
        event = TranslateTerminalKey(static_cast<int>(input), false);
      }
      if (event) return event;
    }
  }

  void Tone(bool on) override {
    // A terminal cannot hold a tone: it beeps once as the tone starts.
    if (active_ && on && !tone_on_) beep();
    tone_on_ = on;
  }

  void Restore() override {
    if (!active_) return;
    active_ = false;
    curs_set(1);
    LeaveCurses();
    for (size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &previous_actions_[i], nullptr);
  }

 private:
  bool ScreenFits() const { return LINES >= kRows && COLS >= kColumns; }

  // After a resize, or on the first Present: everything from the copy of the last screen.
  void Redraw() {
    erase();
    if (!ScreenFits()) {
      const std::string message = "The screen needs at least " + std::to_string(kColumns) + " x " +
                                  std::to_string(kRows) + " characters (now " + std::to_string(COLS) +
                                  " x " + std::to_string(LINES) + ")";
      mvaddnstr(0, 0, message.c_str(), COLS);
      curs_set(0);
      cursor_shape_ = 0;
      refresh();
      return;  // redraw_all_ stays set until the screen fits again
    }
    for (int cell = 0; cell < kCells; ++cell) DrawCell(cell);
    DrawDriveStatus();
    redraw_all_ = false;
    PlaceCursorAndRefresh();
  }

  void DrawCell(int cell) {
    const CellLook look = LookOfAttribute(shown_[cell * 2 + 1], depth_);
    if (look.pair != 0 && !pair_ready_[look.pair]) {
      init_pair(look.pair, look.foreground, look.background);
      pair_ready_[look.pair] = true;
    }
    const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(shown_[cell * 2])), L'\0'};
    const attr_t attributes = (look.bold ? A_BOLD : A_NORMAL) | (look.reverse ? A_REVERSE : A_NORMAL);
    cchar_t drawn;
    setcchar(&drawn, glyph, attributes, look.pair, nullptr);
    mvadd_wch(cell / kColumns, cell % kColumns, &drawn);
  }

  // One line per drive in the rows below the PC's screen, as many as there are.
  void DrawDriveStatus() {
    std::string lines = drive_status_;
    // Host text: control bytes would move the terminal's cursor.
    std::replace_if(lines.begin(), lines.end(), [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }, '?');
    size_t start = 0;
    for (int row = kRows; row < LINES; ++row) {
      move(row, 0);
      clrtoeol();
      if (start >= lines.size()) continue;
      const size_t end = std::min(lines.find('\n', start), lines.size());
      if (end > start) addnstr(lines.c_str() + start, static_cast<int>(std::min<size_t>(end - start, COLS)));
      start = end + 1;
    }
  }

  void PlaceCursorAndRefresh() {
    const int shape = cursor_visible_ ? 1 : 0;
    if (shape != cursor_shape_) {
      curs_set(shape);
      cursor_shape_ = shape;
    }
    move(cursor_row_ - 1, cursor_column_ - 1);
    refresh();
  }

  // The bytes curses left after an ESC it did not decode are already waiting.
  std::string ReadRestOfEscapeSequence() {
    std::string rest;
    timeout(0);
    auto next = [&rest]() {
      wint_t input = 0;
      if (get_wch(&input) != OK || input >= 0x80) return false;
      rest += static_cast<char>(input);
      return true;
    };
    if (!next()) return rest;
    if (rest == "[") {
      // Parameters until the final byte of the control sequence.
      while (rest.size() < 16 && next()) {
        if (rest.back() >= 0x40 && rest.back() <= 0x7E) break;
      }
    } else if (rest == "O") {
      next();
    }
    return rest;
  }

  SCREEN* screen_ = nullptr;
  bool active_ = false;
  ColourDepth depth_ = ColourDepth::kMonochrome;
  std::bitset<kHighestColourPair + 1> pair_ready_;
  std::array<uint8_t, kCells * 2> shown_{};
  bool redraw_all_ = true;
  int cursor_column_ = 1, cursor_row_ = 1;
  bool cursor_visible_ = true;
  int cursor_shape_ = -1;  // what curs_set was last told
  std::string drive_status_;
  bool tone_on_ = false;
  std::array<struct sigaction, kFatalSignals.size()> previous_actions_{};
};

}  // namespace

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  auto front_end = std::make_unique<TerminalFrontEnd>();
  if (!front_end->Start()) return nullptr;  // no usable terminal (an unknown TERM, say)
  return front_end;
}

}  // namespace pc
