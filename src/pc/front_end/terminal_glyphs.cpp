#include "pc/front_end/terminal_glyphs.h"

#include <string_view>

namespace pc {

namespace {

// The lines and corners of code page 437, B3h to DAh, as the VT100 draws them.
constexpr std::string_view kVt100Lines = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
constexpr uint8_t kFirstLine = 0xB3;
static_assert(kVt100Lines.size() == 0xDA - kFirstLine + 1);

// The glyphs of 00h..1Fh (faces, suits, arrows) and of 80h..FFh as ASCII.
constexpr std::string_view kControlAscii = " oo*****#ooo+dd*><|!PS-|^v><L-^v";
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--%%!<>" "###|++++++|+++++"
    "++++-++++++++=++" "+++++++++++#####" "aBGpSsutFTOd8fen" "=+><()/~o..vn2# ";
static_assert(kControlAscii.size() == 0x20 && kHighAscii.size() == 0x80);

}  // namespace

std::optional<char> Vt100LineOf(uint8_t byte) {
  if (byte < kFirstLine || byte - kFirstLine >= static_cast<int>(kVt100Lines.size())) return std::nullopt;
  return kVt100Lines[byte - kFirstLine];
}

char NearestAscii(uint8_t byte) {
  if (byte < 0x20) return kControlAscii[byte];
  if (byte == 0x7F) return '^';  // the house
  if (byte < 0x80) return static_cast<char>(byte);
  return kHighAscii[byte - 0x80];
}

}  // namespace pc
