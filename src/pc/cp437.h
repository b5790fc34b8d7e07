// Code page 437, the character set of the PC's text screen.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The Unicode glyph of every one of the 256 bytes; 0 shows as a blank, and the control
// range 01h..1Fh and 7Fh show as their graphic glyphs (never as control characters).
char32_t Cp437ToUnicode(uint8_t byte);
// The same glyph encoded as UTF-8.
std::string Cp437ToUtf8(uint8_t byte);

}  // namespace pc
