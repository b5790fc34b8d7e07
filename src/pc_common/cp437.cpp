#include "pc_common/cp437.h"

#include <array>
#include <string_view>

namespace pc {

namespace {

// Byte 00h is a blank, as the PC's character generator draws it; FFh is the no-break space.
constexpr std::u32string_view kGlyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(kGlyphs.size() == 256);

// Every glyph's UTF-8 bytes, encoded once when the program is built: at most three, as the
// whole table lies in the Basic Multilingual Plane.
struct Utf8Glyph {
  char bytes[3];
  uint8_t size;
};
constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = [] {
  std::array<Utf8Glyph, 256> glyphs{};
  for (size_t byte = 0; byte < glyphs.size(); ++byte) {
    const char32_t code = kGlyphs[byte];
    Utf8Glyph& glyph = glyphs[byte];
    if (code < 0x80) {
      glyph = {{static_cast<char>(code)}, 1};
    } else if (code < 0x800) {
      glyph = {{static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))}, 2};
    } else {
      glyph = {{static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))},
               3};
    }
  }
  return glyphs;
}();

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kGlyphs[byte]; }

std::string_view Cp437ToUtf8(uint8_t byte) { return {kUtf8Glyphs[byte].bytes, kUtf8Glyphs[byte].size}; }

std::optional<std::string> Utf8ToCp437(std::string_view text) {
  std::string bytes;
  while (!text.empty()) {
    // UTF-8 is prefix-free, so at most one glyph starts the rest (20h and 00h being one).
    int found = -1;
    for (int byte = 0x01; byte <= 0xFF && found < 0; ++byte)
      if (text.starts_with(Cp437ToUtf8(static_cast<uint8_t>(byte)))) found = byte;
    if (found < 0) return std::nullopt;
    bytes += static_cast<char>(found);
    text.remove_prefix(Cp437ToUtf8(static_cast<uint8_t>(found)).size());
  }
  return bytes;
}

}  // namespace pc
