/*
 * Copies blocks between host buffers and emulated memory byte by byte through Byte and SetByte, so
 * a block follows the same address rules as single bytes.
 */
#include "pc/memory.h"

#include <cstring>

namespace pc {

void Memory::Read(uint32_t linear, void* to, size_t count) const {
  auto* out = static_cast<uint8_t*>(to);
  for (size_t i = 0; i < count; ++i) out[i] = Byte(static_cast<uint32_t>(linear + i));
}

void Memory::Write(uint32_t linear, const void* from, size_t count) {
  const auto* in = static_cast<const uint8_t*>(from);
  for (size_t i = 0; i < count; ++i) SetByte(static_cast<uint32_t>(linear + i), in[i]);
}

}  // namespace pc
