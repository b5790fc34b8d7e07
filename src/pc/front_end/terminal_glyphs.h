// The PC's characters on a terminal that does not take UTF-8: the lines and corners through
// its line-drawing set, every other glyph as the ASCII character nearest it.
#pragma once
#include <cstdint>
#include <optional>

namespace pc {

// The VT100 line-drawing character ('q' a horizontal line, 'l' a top-left corner...) that
// draws a line or corner of code page 437, double lines as single ones; nothing for others.
std::optional<char> Vt100LineOf(uint8_t byte);

// The printable ASCII character nearest a code page 437 glyph: a letter without its accent,
// an arrow as < > ^ v, a line as - | + =, a block or shade as #, a blank as a space.
char NearestAscii(uint8_t byte);

}  // namespace pc
