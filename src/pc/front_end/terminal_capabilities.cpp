// The capabilities of the terminal that curses set up, from its terminfo description.
#include "pc/front_end/terminal_frame.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pc/front_end/front_end.h"

// Last: its capability macros (columns, lines, bell...) would rename anything after them.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#undef clear_screen
#undef bell

namespace pc {

namespace {

// A capability string with its padding ("$<2>") taken out: a terminal emulator needs none,
// and the frame must not wait for it.
std::string Unpadded(const char* capability) {
  std::string text;
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return text;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

// Curses numbers the keys a description adds to the standard ones from KEY_MAX up.
constexpr int kExtendedKeyCodes = 1024;

std::string String(const char* name) { return Unpadded(tigetstr(name)); }

bool Has(const char* name) {
  const char* capability = tigetstr(name);
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1) && *capability != '\0';
}

// A capability that takes a number, expanded through terminfo's parameter language.
std::function<std::string(int)> WithNumber(const char* name) {
  if (!Has(name)) return nullptr;
  const std::string format = tigetstr(name);
  return [format](int number) { return Unpadded(tiparm(format.c_str(), number)); };
}

// The strings of the line-drawing set, and its characters: acsc pairs each VT100 character
// with the one that draws it on this terminal.
void LineDrawingSet(TerminalCapabilities& capabilities) {
  capabilities.enable_line_set = String("enacs");
  capabilities.enter_line_set = String("smacs");
  capabilities.leave_line_set = String("rmacs");
  const std::string pairs = String("acsc");
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const unsigned char vt100 = static_cast<unsigned char>(pairs[i]);
    if (vt100 < capabilities.line_set.size()) capabilities.line_set[vt100] = pairs[i + 1];
  }
}

}  // namespace

bool TerminalCanBeDrawn() {
  TERMINAL* before = cur_term;
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) return false;
  const bool can = Has("cup");
  del_curterm(cur_term);
  set_curterm(before);
  return can;
}

TerminalCapabilities CapabilitiesOfTerminal() {
  TerminalCapabilities capabilities;
  if (Has("cup")) {
    const std::string cup = tigetstr("cup");
    capabilities.move = [cup](int row, int column) { return Unpadded(tiparm(cup.c_str(), row, column)); };
  }
  capabilities.right = WithNumber("cuf");
  capabilities.foreground = WithNumber("setaf");
  capabilities.background = WithNumber("setab");
  capabilities.reset = String("sgr0");
  capabilities.bold = String("bold");
  capabilities.reverse = String("rev");
  capabilities.hide_cursor = String("civis");
  capabilities.show_cursor = String("cnorm");
  capabilities.clear_screen = String("clear");
  capabilities.clear_to_end_of_line = String("el");
  capabilities.bell = String("bel");
  capabilities.corner_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  capabilities.erases_in_background = tigetflag("bce") > 0;
  capabilities.has_alternate_screen = Has("smcup");
  capabilities.utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
  if (!capabilities.utf8 && Has("smacs") && Has("rmacs")) LineDrawingSet(capabilities);
  capabilities.colours = tigetnum("colors");
  capabilities.pairs = tigetnum("pairs");
  // Every key that sends a VT100 keypad sequence is the keypad key, whatever the description
  // calls it (some give keypad keys the names of function keys the terminal lacks).
  for (int code = KEY_MIN; code < KEY_MAX + kExtendedKeyCodes; ++code) {
    char* sequence = keybound(code, 0);
    if (sequence == nullptr) continue;
    const std::optional<char> label = sequence[0] == '\x1b' ? KeypadLabel(sequence + 1) : std::nullopt;
    if (label) capabilities.keypad_keys.emplace_back(code, *label);
    std::free(sequence);
  }
  return capabilities;
}

}  // namespace pc
