/*
 * Walks text from the front, copying printable characters whole and escaping the rest byte by
 * byte. Utf8Sequence tells Printable how many bytes belong together. Quoted only adds the quotes
 * and escapes nothing.
 */
#include "pc/host/printable.h"

#include <cstdint>

namespace pc {

size_t Utf8Sequence(std::string_view text, uint32_t* code) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // The text must not be empty: its first byte is read before any length check.
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint32_t lowest = 0;
  if (lead < 0x80) {
    length = 1, *code = lead, lowest = 0;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, *code = lead & 0x1Fu, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, *code = lead & 0x0Fu, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, *code = lead & 0x07u, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    *code = *code << 6 | (byte(i) & 0x3Fu);
  }
  // E0 80 AF decodes to 0x2F, below the 0x800 where three-byte forms start, so it is refused as
  // overlong.
  if (*code < lowest || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return 0;
  return length;
}


std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    const size_t length = Utf8Sequence(text, &code);
    // The C0 controls, DEL and the C1 controls (U+0080..U+009F) are commands to a terminal.
    if (length > 0 && code >= 0x20 && (code < 0x7F || code > 0x9F)) {
      shown.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    const auto byte = static_cast<uint8_t>(text.front());
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    // Only one byte goes, so C2 9B becomes \xc2 and then \x9b, the leftover 9B being no valid lead
    // byte.
    text.remove_prefix(1);
  }
  return shown;
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace pc
