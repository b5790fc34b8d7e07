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

// The bytes that followed an ESC which curses did not decode ("[A", "[5~", "OP"); empty for
// Esc pressed alone. Nothing for sequences the PC has no key for (Alt+key among them).
std::optional<HostEvent> TranslateEscapeSequence(std::string_view after_escape);

enum class ColourDepth { kMonochrome, kEightColours, kSixteenColours };

// How a text attribute is drawn: the colour pair and its colours (curses colour numbers),
// plus the attributes that stand in for colours the terminal lacks. The blink bit is ignored.
struct CellLook {
  short pair = 0;  // 0 on a monochrome terminal
  short foreground = 0, background = 0;
  bool bold = false, reverse = false;
  bool operator==(const CellLook&) const = default;
};
CellLook LookOfAttribute(uint8_t attribute, ColourDepth depth);
// The largest pair number LookOfAttribute hands out.
constexpr short kHighestColourPair = 128;

}  // namespace pc
