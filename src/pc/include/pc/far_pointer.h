// Far pointers: how a DOS program holds an address of the PC's memory.
#pragma once
#include <cstdint>

namespace pc {

// Segment in the high word, offset in the low word.
using FarPtr = uint32_t;
constexpr FarPtr MakeFarPtr(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 16) | offset;
}
constexpr uint16_t FarSegment(FarPtr p) { return static_cast<uint16_t>(p >> 16); }
constexpr uint16_t FarOffset(FarPtr p) { return static_cast<uint16_t>(p & 0xFFFF); }

}  // namespace pc
