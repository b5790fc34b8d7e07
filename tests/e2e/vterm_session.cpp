/*
 * Runs a shell command on a pseudo-terminal and feeds what it prints to a libvterm screen, which
 * tests read back as text. Nothing runs in the background: output moves from the program to the
 * emulator only when sending keys, capturing or asking for the raw bytes pumps it. Encoded keys
 * and the emulator's own answers go back through the same master descriptor.
 */
#include "vterm_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace e2e {

namespace {

// What the terminal answers goes to the program, as the keys typed on it do.
void ToProgram(const char* bytes, size_t length, void* master) {
  if (write(*static_cast<int*>(master), bytes, length) < 0) {
    // The program is gone: its keys go nowhere.
  }
}

// Writes one to three bytes, enough for code points up to FFFFh: 2500h becomes E2 94 80.
void AppendUtf8(char32_t code, std::string& text) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

VtermSession::VtermSession(const std::string& command, const VtermOptions& options) {
  winsize size = {};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  // The child leads a new session, so its pid is also the process group that the destructor kills.
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ == 0) {
    setenv("TERM", options.term.c_str(), 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only when the shell could not be started.
    _exit(127);
  }
  vterm_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vterm_, options.utf8 ? 1 : 0);
  // The emulator keeps the address of master_, so the session must stay where it was built.
  vterm_output_set_callback(vterm_, ToProgram, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermSession::~VtermSession() {
  if (child_ > 0) {
    kill(-child_, SIGKILL);  // the shell, the program and what the shell runs after it
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vterm_);
}

void VtermSession::SendKeys(const std::string& keys) {
  static const std::map<std::string, VTermKey> kKeys = {
      {"Enter", VTERM_KEY_ENTER}, {"Escape", VTERM_KEY_ESCAPE}, {"Up", VTERM_KEY_UP},
      {"Down", VTERM_KEY_DOWN},   {"Left", VTERM_KEY_LEFT},     {"Right", VTERM_KEY_RIGHT},
  };
  std::istringstream names(keys);
  for (std::string name; names >> name;) {
    Pump();  // the keys' encoding follows the modes the program has set so far
    if (const auto key = kKeys.find(name); key != kKeys.end()) {
      vterm_keyboard_key(vterm_, key->second, VTERM_MOD_NONE);
    } else if (name.size() == 3 && name.starts_with("C-")) {
      vterm_keyboard_unichar(vterm_, static_cast<uint32_t>(name[2]), VTERM_MOD_CTRL);
    } else {
      for (char c : name) vterm_keyboard_unichar(vterm_, static_cast<unsigned char>(c), VTERM_MOD_NONE);
    }
  }
}

std::string VtermSession::Capture() const {
  Pump();
  int rows = 0, columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, {row, column}, &cell);
      // An empty cell holds 0; a space in its place keeps the columns aligned.
      AppendUtf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), line);
    }
    // On a blank row the search gives npos, and npos + 1 is 0, so the row becomes an empty line.
    text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return text;
}

const std::string& VtermSession::Output() const {
  Pump();
  return output_;
}

void VtermSession::Pump() const {
  char buffer[65536];
  pollfd readable = {master_, POLLIN, 0};
  // A timeout of 0 never waits: the loop takes what is there and returns.
  while (master_ >= 0 && poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0) {
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    output_.append(buffer, static_cast<size_t>(got));
    vterm_input_write(vterm_, buffer, static_cast<size_t>(got));
  }
}

}  // namespace e2e
