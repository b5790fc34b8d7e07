/*
 * Turns characters, keypad labels and key names into the scan code and character the BIOS reports,
 * by searching constant tables from the top. KeyForCharacter gives a key for any byte, whereas the
 * other two give nothing when the lookup fails. KeyForName passes the keypad's digits on to
 * KeypadKey.
 */
#include "pc_common/keyboard_layout.h"

#include <array>
#include <cctype>
#include <string>

namespace pc {

namespace {

// Unshifted and shifted characters of each scan code of the main block.
struct KeyRow {
  uint8_t scan;
  char plain;
  char shifted;
};
constexpr std::array<KeyRow, 47> kMainBlock = {{
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},
}};

struct NamedKey {
  const char* name;
  BiosKey key;
};
// Names must be in lower case here, since KeyForName lowers only the name it is asked for.
constexpr std::array<NamedKey, 27> kNamedKeys = {{
    {"enter", {scan::kEnter, 0x0D}}, {"esc", {scan::kEsc, 0x1B}},
    {"space", {scan::kSpace, 0x20}}, {"backspace", {scan::kBackspace, 0x08}},
    {"tab", {scan::kTab, 0x09}},     {"left", {scan::kLeft, 0}},
    {"right", {scan::kRight, 0}},    {"up", {scan::kUp, 0}},
    {"down", {scan::kDown, 0}},      {"home", {scan::kHome, 0}},
    {"end", {scan::kEnd, 0}},        {"pgup", {scan::kPgUp, 0}},
    {"pgdn", {scan::kPgDn, 0}},      {"ins", {scan::kIns, 0}},
    {"del", {scan::kDel, 0}},        {"f1", {0x3B, 0}},
    {"f2", {0x3C, 0}},               {"f3", {0x3D, 0}},
    {"f4", {0x3E, 0}},               {"f5", {0x3F, 0}},
    {"f6", {0x40, 0}},               {"f7", {0x41, 0}},
    {"f8", {0x42, 0}},               {"f9", {0x43, 0}},
    {"f10", {scan::kF10, 0}},        {"f11", {scan::kF11, 0}},
    {"f12", {scan::kF12, 0}},
}};

// The keypad's keys; the digits share their scan codes with the keys printed below them.
constexpr std::array<KeyRow, 15> kKeypad = {{
    {0x47, '7', 0}, {0x48, '8', 0}, {0x49, '9', 0}, {0x4B, '4', 0}, {0x4C, '5', 0},
    {0x4D, '6', 0}, {0x4F, '1', 0}, {0x50, '2', 0}, {0x51, '3', 0}, {0x52, '0', 0},
    {0x53, '.', 0}, {0x4A, '-', 0}, {0x4E, '+', 0}, {0x37, '*', 0}, {0x35, '/', 0},
}};

}  // namespace

// '8' gives 48h with the character '8', whereas the named key "up" gives 48h with 0: the character
// alone tells them apart. Only `plain` is compared, so a label of 0 finds nothing.
std::optional<BiosKey> KeypadKey(char label) {
  for (const KeyRow& row : kKeypad) {
    if (row.plain == label) return BiosKey{row.scan, static_cast<uint8_t>(label)};
  }
  return std::nullopt;
}

BiosKey KeyForCharacter(uint8_t character) {
  switch (character) {
    case 0x0D: return {scan::kEnter, 0x0D};
    case 0x1B: return {scan::kEsc, 0x1B};
    case 0x08: return {scan::kBackspace, 0x08};
    case 0x09: return {scan::kTab, 0x09};
    case ' ': return {scan::kSpace, ' '};
    default: break;
  }
  for (const KeyRow& row : kMainBlock) {
    // Either column may match, but the key keeps the character asked for: 'a' and 'A' both give
    // scan code 1Eh, each with its own character.
    if (row.plain == static_cast<char>(character) || row.shifted == static_cast<char>(character)) {
      return {row.scan, character};
    }
  }
  // Ctrl+letter gives the control character with the letter's scan code.
  if (character >= 1 && character <= 26) {
    // Character 03h becomes 'c', whose scan code is 2Eh, so the result is 2Eh with 03h. The inner
    // call always finds its letter in the main block, so it goes no deeper.
    BiosKey letter = KeyForCharacter(static_cast<uint8_t>('a' + character - 1));
    return {letter.scan, character};
  }
  return {0, character};
}

std::optional<BiosKey> KeyForName(std::string_view name) {
  std::string lower;
  // The cast matters where char is signed: tolower is undefined for negative values other than
  // EOF.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& named : kNamedKeys) {
    if (lower == named.name) return named.key;
  }
  // "KP7" is "kp7" by now and gives the keypad's 7. The length is tested first so that lower[2]
  // exists; the keypad's other keys have no name here.
  if (lower.size() == 3 && lower.starts_with("kp") && lower[2] >= '0' && lower[2] <= '9') return KeypadKey(lower[2]);
  return std::nullopt;
}

}  // namespace pc
