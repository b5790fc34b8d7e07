// Terminal keys into PC events, and the PC's text attributes into terminal colours.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS
#include "pc/front_end/terminal_translation.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <string>

#include "pc_common/cp437.h"

namespace pc {

std::optional<HostEvent> TranslateKeypadKey(char label) {
  const std::optional<BiosKey> key = KeypadKey(label);
  if (!key) return std::nullopt;
  return HostEvent{HostEvent::Kind::kKey, *key};
}

std::optional<char> KeypadLabel(std::string_view after_escape) {
  if (after_escape.size() != 2 || after_escape[0] != 'O') return std::nullopt;
  const char final_byte = after_escape[1];
  if (final_byte >= 'p' && final_byte <= 'y') return static_cast<char>('0' + final_byte - 'p');
  switch (final_byte) {
    case 'n': return '.';
    case 'j': return '*';
    case 'k': return '+';
    case 'm': return '-';
    case 'o': return '/';
    default: return std::nullopt;
  }
}

namespace {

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
    case KEY_HOME: case KEY_FIND: return KeyEvent({scan::kHome, 0});
    case KEY_END: case KEY_SELECT: return KeyEvent({scan::kEnd, 0});
    case KEY_PPAGE: return KeyEvent({scan::kPgUp, 0});
    case KEY_NPAGE: return KeyEvent({scan::kPgDn, 0});
    // The keypad's corners and centre, which the terminal description names.
    case KEY_A1: return TranslateKeypadKey('7');
    case KEY_A3: return TranslateKeypadKey('9');
    case KEY_B2: return TranslateKeypadKey('5');
    case KEY_C1: return TranslateKeypadKey('1');
    case KEY_C3: return TranslateKeypadKey('3');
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
    if (final_byte == 'M') return KeyEvent(kEnterKey);  // the keypad's Enter
    if (const std::optional<char> label = KeypadLabel(after_escape)) return TranslateKeypadKey(*label);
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
  CellLook look;
  switch (depth) {
    case ColourDepth::kSixteenColours:
      look.foreground = static_cast<short>(kCursesColour[foreground & 7] + (bright ? 8 : 0));
      look.background = kCursesColour[background];
      break;
    case ColourDepth::kEightColours:
      look.foreground = kCursesColour[foreground & 7];
      look.background = kCursesColour[background];
      look.bold = bright;
      break;
    case ColourDepth::kMonochrome: {
      // The light grey work area and the dark rows are the terminal's own colours; the
      // bands of middle colours (the cyan menu and prompt rows) are reversed, and bright text
      // on a band (the highlighted choice) shows as a bold gap in it. Bright is bold.
      const bool band = background == 2 || background == 3 || background == 5 || background == 6;
      look.reverse = band && !bright;
      look.bold = bright;
      break;
    }
  }
  return look;
}

}  // namespace pc
