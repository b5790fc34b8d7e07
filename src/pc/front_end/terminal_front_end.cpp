// The PC's screen and keyboard on the host's terminal. Curses sets the terminal up, decodes
// its keys and gives it back; the frames are written here, one write each, with the
// terminal's own capability strings. The 80 x 25 screen sits at the top-left corner; the
// drive status lines go below it when the terminal has room. A terminal of 24 rows, the
// default of xterm and tmux, shows the screen without its top row: a program's title is
// there, while the prompts and the status are at the bottom.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS  // keeps names such as move() and timeout() out of the way of C++
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/front_end/front_end.h"
#include "pc/front_end/terminal_frame.h"
#include "pc/front_end/terminal_translation.h"
#include "pc/host/stop_signals.h"

namespace pc {

namespace {

constexpr int kColumns = 80, kRows = 25, kCells = kColumns * kRows;
constexpr int kLeastRows = kRows - 1;

// Lets the crash handlers and the exit hook give the terminal back whatever the way out:
// the bytes that switch attributes off and show the cursor, and those that clear a terminal
// without an alternate screen once curses is done, made while all was well. The signals
// that ask the process to end are the launcher's (stop_signals.h): they end it in order,
// with the disks saved.
volatile std::sig_atomic_t g_curses_active = 0;
char g_restore_bytes[128], g_farewell_bytes[64];
volatile std::sig_atomic_t g_restore_length = 0, g_farewell_length = 0;

constexpr std::array<int, 2> kFatalSignals = {SIGSEGV, SIGABRT};

void WriteKept(const char* bytes, std::sig_atomic_t length) {
  if (write(STDOUT_FILENO, bytes, static_cast<size_t>(length)) < 0) {
    // Nothing to be done about a terminal that is gone.
  }
}

void Keep(const std::string& bytes, char* into, size_t room, volatile std::sig_atomic_t& length) {
  length = static_cast<std::sig_atomic_t>(std::min(bytes.size(), room));
  std::memcpy(into, bytes.data(), static_cast<size_t>(length));
}

void LeaveCurses() {
  if (g_curses_active) {
    g_curses_active = 0;
    WriteKept(g_restore_bytes, g_restore_length);
    endwin();  // leaves the cursor on the bottom row, or the alternate screen
    WriteKept(g_farewell_bytes, g_farewell_length);
  }
}

// NO_COLOR set and not empty: the user asks for no colour, whatever the terminal has.
bool ColourRefused() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && *no_colour != '\0';
}

void RestoreTerminalAndReraise(int signal_number) {
  LeaveCurses();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The words of a text in lines of at most `width` characters, a longer word cut.
std::vector<std::string> WordWrapped(std::string_view text, int width) {
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > static_cast<size_t>(width)) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word.substr(0, static_cast<size_t>(width));
    start = end + 1;
  }
  return lines;
}

// A resize signal wakes the wait through this pipe, so no resize is missed between looking
// and sleeping.
int g_resize_pipe[2] = {-1, -1};

void NoteResize(int) {
  const int saved_errno = errno;
  const char byte = 1;
  if (write(g_resize_pipe[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up is already waiting.
  }
  errno = saved_errno;
}

bool WatchResizes() {
  if (g_resize_pipe[0] < 0 && pipe2(g_resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction on_resize = {};
  on_resize.sa_handler = NoteResize;
  on_resize.sa_flags = SA_RESTART;
  sigemptyset(&on_resize.sa_mask);
  return sigaction(SIGWINCH, &on_resize, nullptr) == 0;
}

// True when a resize was signalled since the last look.
bool TakeResize() {
  char bytes[64];
  bool resized = false;
  while (read(g_resize_pipe[0], bytes, sizeof bytes) > 0) resized = true;
  return resized;
}

class TerminalFrontEnd final : public FrontEnd {
 public:
  explicit TerminalFrontEnd(bool ctrl_c_raises_sigint) : ctrl_c_raises_sigint_(ctrl_c_raises_sigint) {}
  ~TerminalFrontEnd() override {
    Restore();
    if (screen_ != nullptr) delscreen(screen_);
  }

  bool Start() {
    std::setlocale(LC_ALL, "");  // the codeset the terminal is drawn in, and its keys read
    // Before curses starts: it takes the resize signal for itself only when nobody has.
    if (!WatchResizes()) return false;
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
    set_term(screen_);
    raw();  // Ctrl-C comes in as a key, for the PC's Ctrl-Break
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);  // a lone Esc must not keep the user waiting
    refresh();         // curses' own start: the screen cleared; from here on it draws nothing
    TerminalCapabilities capabilities = CapabilitiesOfTerminal();
    if (!capabilities.move) {
      endwin();
      return false;
    }
    const ColourDepth depth = ColourRefused() ? ColourDepth::kMonochrome : DepthOf(capabilities);
    keypad_keys_ = capabilities.keypad_keys;
    writer_.emplace(std::move(capabilities), depth);
    ReadSize();
    std::string restore;
    writer_->Restore(restore);  // what the terminal shows stays unknown until the first frame
    Keep(restore, g_restore_bytes, sizeof g_restore_bytes, g_restore_length);
    Keep(writer_->Farewell(), g_farewell_bytes, sizeof g_farewell_bytes, g_farewell_length);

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
    if (TakeResize()) NoteNewSize();
    std::string out;
    for (int cell = 0; cell < kCells; ++cell) {
      uint8_t* shown = &shown_[cell * 2];
      const uint8_t* wanted = &view.video[cell * 2];
      if (shown[0] == wanted[0] && shown[1] == wanted[1]) continue;
      shown[0] = wanted[0];
      shown[1] = wanted[1];
      if (!redraw_all_ && ScreenFits()) writer_->Cell(TerminalRow(cell / kColumns), cell % kColumns, shown[0], shown[1], out);
    }
    cursor_column_ = std::clamp(view.cursor_column, 1, kColumns);
    cursor_row_ = std::clamp(view.cursor_row, 1, kRows);
    cursor_visible_ = view.cursor_visible;
    const bool status_changed = view.drive_status != drive_status_;
    drive_status_ = view.drive_status;
    if (!ScreenFits()) {
      if (!too_small_shown_) Redraw(out);
    } else if (redraw_all_) {
      Redraw(out);
    } else {
      if (status_changed) DrawDriveStatus(out);
      PlaceCursor(out);
    }
    Send(out);
  }

  std::optional<HostEvent> WaitEvent(int timeout_ms) override {
    if (!active_) return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    bool input_ready = false;  // the last poll found input to read
    for (;;) {
      if (TakeResize()) Resize();
      if (ScreenFits() && !held_keys_.empty()) {
        const HostEvent event = held_keys_.front();
        held_keys_.pop_front();
        return event;
      }
      const bool reading = input_open_;
      if (reading) {
        bool read_any = false;
        while (std::optional<HostEvent> event = NextKey(read_any)) {
          if (ctrl_c_raises_sigint_ && event->kind == HostEvent::Kind::kCtrlBreak) {
            std::raise(SIGINT);
            return std::nullopt;  // the PC ends the run, as for any signal to end it
          }
          if (ScreenFits()) return event;
          Hold(*event);
        }
        // Ready yet nothing to read: the input has ended, and would wake every poll.
        if (input_ready && !read_any) input_open_ = false;
      }
      int wait_ms = -1;  // a negative timeout waits until something happens
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        wait_ms = std::max(static_cast<int>(left.count()), 0);
      }
      pollfd watched[3] = {{g_resize_pipe[0], POLLIN, 0}, {StopSignalWakeFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      const int ready = poll(watched, reading ? 3 : 2, wait_ms);
      if (ready == 0) return std::nullopt;
      // A signal to end the process: the PC ends the run.
      if ((watched[1].revents & POLLIN) != 0) return std::nullopt;
      if (ready < 0) {
        if (errno == EINTR && TakeResize()) {
          Resize();
          continue;
        }
        return std::nullopt;  // another signal: the PC looks at what it asks
      }
      if (reading && (watched[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) input_open_ = false;
      input_ready = reading && (watched[2].revents & POLLIN) != 0;
    }
  }

  void Tone(bool on) override {
    // A terminal cannot hold a tone: it beeps once as the tone starts.
    if (active_ && on && !tone_on_) {
      std::string out;
      writer_->Bell(out);
      Send(out);
    }
    tone_on_ = on;
  }

  void Restore() override {
    if (!active_) return;
    active_ = false;
    std::string out;
    writer_->Restore(out);
    Send(out);
    g_restore_length = 0;
    LeaveCurses();
    for (size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &previous_actions_[i], nullptr);
  }

 private:
  bool ScreenFits() const { return rows_ >= kLeastRows && columns_ >= kColumns; }
  // The PC's rows the terminal has no room for, from the top.
  int HiddenRows() const { return std::max(kRows - rows_, 0); }
  // Where a 0-based row of the PC's screen is on the terminal; negative when hidden.
  int TerminalRow(int pc_row) const { return pc_row - HiddenRows(); }

  void PlaceCursor(std::string& out) {
    const int row = TerminalRow(cursor_row_ - 1);
    writer_->Cursor(cursor_visible_ && row >= 0, std::max(row, 0), cursor_column_ - 1, out);
  }

  // A key typed while the screen cannot be seen waits until it can, but for Ctrl-C: the
  // way out the message names, which ends the run as SIGINT does.
  void Hold(const HostEvent& event) {
    if (event.kind == HostEvent::Kind::kCtrlBreak) {
      std::raise(SIGINT);
    } else {
      held_keys_.push_back(event);
    }
  }

  void ReadSize() {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows_ = size.ws_row;
      columns_ = size.ws_col;
    } else {
      rows_ = LINES;
      columns_ = COLS;
    }
    writer_->SetSize(columns_, rows_);
  }

  void NoteNewSize() {
    ReadSize();
    redraw_all_ = true;
    too_small_shown_ = false;
  }

  void Resize() {
    NoteNewSize();
    std::string out;
    Redraw(out);
    Send(out);
  }

  // The first frame, and after a resize: everything from the copy of the last screen.
  void Redraw(std::string& out) {
    if (!ScreenFits()) {
      writer_->Clear(out);
      const std::string message = "The screen needs at least " + std::to_string(kColumns) + " x " +
                                  std::to_string(kLeastRows) + " characters (now " + std::to_string(columns_) +
                                  " x " + std::to_string(rows_) +
                                  "). Make the terminal larger, or press Ctrl-C to leave (changed disks are saved).";
      const std::vector<std::string> lines = WordWrapped(message, columns_);
      for (size_t row = 0; row < lines.size(); ++row) writer_->Line(static_cast<int>(row), 0, lines[row], out);
      writer_->Cursor(false, 0, 0, out);
      too_small_shown_ = true;
      return;  // redraw_all_ stays set until the screen fits again
    }
    // Cleared in the commonest colour, the blanks in it need not be sent.
    std::array<int, 256> uses{};
    for (int cell = 0; cell < kCells; ++cell) ++uses[shown_[cell * 2 + 1]];
    writer_->Clear(out, static_cast<uint8_t>(std::max_element(uses.begin(), uses.end()) - uses.begin()));
    for (int cell = 0; cell < kCells; ++cell) {
      const uint8_t character = shown_[cell * 2], attribute = shown_[cell * 2 + 1];
      if (!writer_->LooksCleared(character, attribute)) writer_->Cell(TerminalRow(cell / kColumns), cell % kColumns, character, attribute, out);
    }
    // Beside the PC's screen the terminal keeps its own colours.
    if (writer_->cleared_in_colour()) {
      for (int row = 0; row < kRows; ++row) writer_->Line(TerminalRow(row), kColumns, "", out);
    }
    DrawDriveStatus(out);
    redraw_all_ = false;
    PlaceCursor(out);
  }

  // One line per drive in the rows below the PC's screen, as many as there are.
  void DrawDriveStatus(std::string& out) {
    std::string lines = drive_status_;
    // Host text: control bytes would move the terminal's cursor.
    std::replace_if(lines.begin(), lines.end(), [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }, '?');
    size_t start = 0;
    for (int row = TerminalRow(kRows); row < rows_; ++row) {
      const size_t end = start < lines.size() ? std::min(lines.find('\n', start), lines.size()) : start;
      writer_->Line(row, 0, start < lines.size() ? lines.substr(start, end - start) : "", out);
      start = end + 1;
    }
  }

  // The next key curses has decoded, without waiting; nothing when none is there.
  // read_any: whether curses gave anything at all, a key the PC has no use for included.
  std::optional<HostEvent> NextKey(bool& read_any) {
    for (;;) {
      timeout(0);
      wint_t input = 0;
      const int got = get_wch(&input);
      if (got == ERR) return std::nullopt;
      read_any = true;
      std::optional<HostEvent> event;
      if (got == KEY_CODE_YES && KeypadLabel(static_cast<int>(input))) {
        event = TranslateKeypadKey(*KeypadLabel(static_cast<int>(input)));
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

  std::optional<char> KeypadLabel(int key_code) const {
    for (const auto& [code, label] : keypad_keys_) {
      if (code == key_code) return label;
    }
    return std::nullopt;
  }

  // The bytes curses left after an ESC it did not decode are already waiting.
  std::string ReadRestOfEscapeSequence() {
    std::string rest;
    timeout(0);
    auto next = [&rest]() {
      wint_t input = 0;
      if (get_wch(&input) != OK || input >= 0x80) return false;
      if (input == 0x1B) {
        unget_wch(input);  // Esc pressed twice: the second is a key of its own
        return false;
      }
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

  // Writes a frame whole; a terminal that is gone gets no more.
  void Send(const std::string& out) {
    size_t sent = 0;
    while (sent < out.size() && output_open_) {
      const ssize_t n = write(STDOUT_FILENO, out.data() + sent, out.size() - sent);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd writable = {STDOUT_FILENO, POLLOUT, 0};
        poll(&writable, 1, 100);
      } else if (n < 0 && errno != EINTR) {
        output_open_ = false;
      }
    }
  }

  SCREEN* screen_ = nullptr;
  bool active_ = false;
  std::optional<FrameWriter> writer_;
  std::vector<std::pair<int, char>> keypad_keys_;
  int rows_ = kRows, columns_ = kColumns;
  std::array<uint8_t, kCells * 2> shown_{};
  std::deque<HostEvent> held_keys_;
  bool redraw_all_ = true, too_small_shown_ = false;
  int cursor_column_ = 1, cursor_row_ = 1;
  bool cursor_visible_ = true;
  std::string drive_status_;
  bool tone_on_ = false;
  bool input_open_ = true, output_open_ = true;
  bool ctrl_c_raises_sigint_ = false;
  std::array<struct sigaction, kFatalSignals.size()> previous_actions_{};
};

}  // namespace

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(bool ctrl_c_raises_sigint) {
  auto front_end = std::make_unique<TerminalFrontEnd>(ctrl_c_raises_sigint);
  if (!front_end->Start()) return nullptr;  // no usable terminal (an unknown TERM, say)
  return front_end;
}

}  // namespace pc
