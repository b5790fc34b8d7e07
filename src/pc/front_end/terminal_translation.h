// What the terminal front end translates: terminal keys into PC events, and the PC's text
// attributes into curses colours. Pure functions, so they can be checked without a terminal.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/front_end/front_end.h"

namespace pc {

// A character (is_key_code false, the wide character that curses read) or a curses key code
// (KEY_UP, KEY_F(1), ...). Nothing for keys the PC has no use for.
std::optional<HostEvent> TranslateTerminalKey(int wch_or_key, bool is_key_code);

// A key of the numeric keypad by its label ('0'..'9', '.', '+', '-', '*', '/'), as a terminal
// in keypad-transmit mode sends it. The PC takes NumLock as on: keypad 4 and 6 are the digit
// with the arrow's scan code, as on a PC keyboard.
std::optional<HostEvent> TranslateKeypadKey(char label);
// The label of the keypad key that sends ESC and these bytes in keypad-transmit mode, the
// VT100's ESC O p (0) to ESC O y (9) and their neighbours: "Ot" is '4'.
std::optional<char> KeypadLabel(std::string_view after_escape);

// The bytes that followed an ESC which curses did not decode ("[A", "[5~", "OP"); empty for
// Esc pressed alone. Nothing for sequences the PC has no key for (Alt+key among them).
std::optional<HostEvent> TranslateEscapeSequence(std::string_view after_escape);

enum class ColourDepth { kMonochrome, kEightColours, kSixteenColours };

// How a text attribute is drawn: curses colour numbers (-1: the terminal's own colour), plus
// the attributes that stand in for colours the terminal lacks. The blink bit is ignored.
struct CellLook {
  short foreground = -1, background = -1;
  bool bold = false, reverse = false;
  bool operator==(const CellLook&) const = default;
};
CellLook LookOfAttribute(uint8_t attribute, ColourDepth depth);

}  // namespace pc
