// The US keyboard as the BIOS reports it: a scan code and a character for every key.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

struct BiosKey {
  uint8_t scan = 0;
  uint8_t character = 0;  // 0 for keys without a character (arrows, function keys)
  bool operator==(const BiosKey&) const = default;
};

// The key that types this character (shifted characters share the scan code of their key).
// Characters that no key of the US layout types come with scan code 0, as Alt+keypad does.
BiosKey KeyForCharacter(uint8_t character);

// A key of the numeric keypad with NumLock on, by the character printed on it (0-9 . + - *
// /): the character with the key's own scan code, which for 8, 4, 6 and 2 is the arrow's.
// Nothing for another character.
std::optional<BiosKey> KeypadKey(char label);

// Named keys: enter esc space left right up down backspace tab home end pgup pgdn ins del
// f1..f12, and kp0..kp9 for the keypad's digits; case-insensitive. Nothing for an unknown name.
std::optional<BiosKey> KeyForName(std::string_view name);

namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
}  // namespace scan

}  // namespace pc
