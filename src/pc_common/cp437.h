// Code page 437, the character set of the PC's text screen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode glyph of every one of the 256 bytes; 0 shows as a blank, and the control
// range 01h..1Fh and 7Fh show as their graphic glyphs (never as control characters).
char32_t Cp437ToUnicode(uint8_t byte);
// The same glyph encoded as UTF-8.
std::string_view Cp437ToUtf8(uint8_t byte);
// The bytes whose glyphs spell this UTF-8 text, a blank as 20h; nothing when a character
// of it has no glyph on the screen (or the text is not UTF-8).
std::optional<std::string> Utf8ToCp437(std::string_view text);

}  // namespace pc
