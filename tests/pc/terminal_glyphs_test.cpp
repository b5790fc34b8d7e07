// The PC's characters for a terminal without UTF-8.
#include "pc/front_end/terminal_glyphs.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "pc_common/cp437.h"

namespace pc {
namespace {

// Vt100LineOf gives the letter that a VT100 in its line-drawing character set shows as the line.
// That set has single lines only, so double and mixed characters fold onto the single one that
// joins the same sides: 0xDA, 0xC9, 0xD5 and 0xD6 all become 'l'. The byte 'q' itself must give
// nothing, since a letter on the screen is not the line drawn by 'q'.
TEST(TerminalGlyphs, LinesAndCornersAsTheVt100DrawsThem) {
  const std::pair<uint8_t, std::optional<char>> kCases[] = {
      // Single lines, double lines and the mixed ones, by what they join.
      {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}, {0xC4, 'q'}, {0xB3, 'x'},
      {0xC3, 't'}, {0xB4, 'u'}, {0xC2, 'w'}, {0xC1, 'v'}, {0xC5, 'n'},
      {0xC9, 'l'}, {0xBB, 'k'}, {0xC8, 'm'}, {0xBC, 'j'}, {0xCD, 'q'}, {0xBA, 'x'},
      {0xCC, 't'}, {0xB9, 'u'}, {0xCB, 'w'}, {0xCA, 'v'}, {0xCE, 'n'},
      {0xC7, 't'}, {0xB6, 'u'}, {0xD1, 'w'}, {0xCF, 'v'}, {0xD8, 'n'}, {0xD7, 'n'},
      {0xD5, 'l'}, {0xD6, 'l'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xD4, 'm'}, {0xD3, 'm'},
      {0xBE, 'j'}, {0xBD, 'j'}, {0xC6, 't'}, {0xB5, 'u'}, {0xD2, 'w'}, {0xD0, 'v'},
      // Shades, blocks and letters are no lines.
      {0xB0, std::nullopt}, {0xB2, std::nullopt}, {0xDB, std::nullopt}, {0xDF, std::nullopt},
      {'q', std::nullopt}, {0x00, std::nullopt},
  };
  for (const auto& [byte, expected] : kCases) {
    // The byte is widened to int because a uint8_t would be streamed as a character, not as a hex
    // number.
    EXPECT_EQ(Vt100LineOf(byte), expected) << std::hex << int{byte};
  }
}

TEST(TerminalGlyphs, EveryOtherGlyphAsTheNearestAscii) {
  const std::pair<uint8_t, char> kCases[] = {
      {0x00, ' '}, {0xFF, ' '}, {0x01, 'o'}, {0x07, '*'}, {0x10, '>'}, {0x11, '<'}, {0x18, '^'},
      {0x19, 'v'}, {0x7F, '^'}, {0x80, 'C'}, {0x82, 'e'}, {0x8E, 'A'}, {0x9A, 'U'}, {0xA4, 'n'},
      {0xA8, '?'}, {0xAE, '<'}, {0xE1, 'B'}, {0xE3, 'p'}, {0xF8, 'o'}, {0xFD, '2'},
      {0xB0, '#'}, {0xDB, '#'}, {0xFE, '#'}, {0xC4, '-'}, {0xCD, '='}, {0xB3, '|'}, {0xBA, '|'},
      {0xC9, '+'}, {0xC5, '+'}, {0xD9, '+'},
  };
  for (const auto& [byte, expected] : kCases) EXPECT_EQ(NearestAscii(byte), expected) << std::hex << int{byte};
  // The counter is an int: a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const char ascii = NearestAscii(static_cast<uint8_t>(byte));
    // Where char is signed, the lower bound also rejects negative values.
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "not printable ASCII for " << std::hex << byte;
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(byte));
    if (glyph >= 0x20 && glyph < 0x7F) {
      EXPECT_EQ(ascii, static_cast<char>(glyph)) << "ASCII stays itself";
    }
  }
}

}  // namespace
}  // namespace pc
