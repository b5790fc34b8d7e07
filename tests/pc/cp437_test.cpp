/*
 * Checks the conversions between code page 437 bytes, Unicode and UTF-8 in both directions. A
 * table pins single glyphs, a sweep over all 256 bytes checks what must hold for the whole
 * mapping, and the last test turns text back into bytes.
 */
#include "pc_common/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace pc {
namespace {

struct Glyph {
  uint8_t byte;
  char32_t code_point;
  const char* utf8;
};

// Bytes below 20h are the pictures a PC shows, not control codes: 0Dh is a note, not a carriage
// return.
TEST(Cp437, KnownGlyphsInUnicodeAndUtf8) {
  const Glyph kGlyphs[] = {
      {0x00, U' ', " "},          {0x01, U'☺', "\xE2\x98\xBA"}, {0x0D, U'♪', "\xE2\x99\xAA"},
      {0x1B, U'←', "\xE2\x86\x90"}, {0x1F, U'▼', "\xE2\x96\xBC"}, {0x20, U' ', " "},
      {0x41, U'A', "A"},          {0x5C, U'\\', "\\"},          {0x7E, U'~', "~"},
      {0x7F, U'⌂', "\xE2\x8C\x82"}, {0x80, U'Ç', "\xC3\x87"},     {0x9E, U'₧', "\xE2\x82\xA7"},
      {0xA8, U'¿', "\xC2\xBF"},     {0xB0, U'░', "\xE2\x96\x91"}, {0xB3, U'│', "\xE2\x94\x82"},
      {0xC4, U'─', "\xE2\x94\x80"}, {0xC9, U'╔', "\xE2\x95\x94"}, {0xCD, U'═', "\xE2\x95\x90"},
      {0xDB, U'█', "\xE2\x96\x88"}, {0xDF, U'▀', "\xE2\x96\x80"}, {0xE1, U'ß', "\xC3\x9F"},
      {0xEA, U'Ω', "\xCE\xA9"},     {0xFE, U'■', "\xE2\x96\xA0"}, {0xFF, U'\u00A0', "\xC2\xA0"},
  };
  for (const Glyph& glyph : kGlyphs) {
    SCOPED_TRACE(testing::Message() << "byte " << std::hex << int{glyph.byte});
    EXPECT_EQ(Cp437ToUnicode(glyph.byte), glyph.code_point);
    EXPECT_EQ(Cp437ToUtf8(glyph.byte), glyph.utf8);
  }
}

TEST(Cp437, PrintableAsciiIsItselfAndNothingIsAControlCharacter) {
  std::set<char32_t> distinct;
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const char32_t code = Cp437ToUnicode(static_cast<uint8_t>(byte));
    SCOPED_TRACE(testing::Message() << "byte " << std::hex << byte);
    if (byte >= 0x20 && byte <= 0x7E) {
      EXPECT_EQ(code, static_cast<char32_t>(byte));
    }
    // Rules out both control ranges and DEL, so that no converted byte can act as a command to a
    // terminal.
    EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code <= 0x9F));
    // The other 255 must all differ, or the way back from text to a byte would be ambiguous.
    if (byte != 0) distinct.insert(code);
  }
  // Only 00h shares its glyph (the blank) with another byte.
  EXPECT_EQ(distinct.size(), 255u);
}

// Screen text typed in UTF-8 becomes the bytes that show it; a character without a glyph,
// or bytes that are not UTF-8, have none.
TEST(Cp437, Utf8TextBecomesTheBytesThatShowIt) {
  struct Case {
    const char* utf8;
    // No value means that the whole text is refused; an empty text is a success with no bytes.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"Start copy", "Start copy"},
      {"╔═╗ ░▒▓ Ç ß ♪", "\xC9\xCD\xBB \xB0\xB1\xB2 \x80 \xE1 \x0D"},
      {"\xC2\xA0", "\xFF"},
      {"", ""},
      {"Ready €", std::nullopt},
      {"\xE2\x95", std::nullopt},  // a glyph cut short
      {"\xFF", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.bytes) << c.utf8;
  // Starts at 01h because 00h shows as a space, which comes back as 20h.
  for (int byte = 0x01; byte <= 0xFF; ++byte)
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(static_cast<uint8_t>(byte))), std::string(1, static_cast<char>(byte))) << byte;
}

}  // namespace
}  // namespace pc
