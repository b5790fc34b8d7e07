#include "pc/cp437.h"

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

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kGlyphs[byte]; }

std::string Cp437ToUtf8(uint8_t byte) {
  const char32_t code = Cp437ToUnicode(byte);
  std::string utf8;
  if (code < 0x80) {
    utf8 += static_cast<char>(code);
  } else if (code < 0x800) {
    utf8 += static_cast<char>(0xC0 | (code >> 6));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  } else {  // every glyph of the table lies in the Basic Multilingual Plane
    utf8 += static_cast<char>(0xE0 | (code >> 12));
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  }
  return utf8;
}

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
