// Conventional memory for the program: the heap below A000:0000, and its data segment.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "pc/core/memory.h"

namespace pc {

class Heap {
 public:
  // The largest free_bytes: what lies between the program's data and A000:0000.
  static uint32_t MaxFreeBytes();

  // A heap of `free_bytes` (at most MaxFreeBytes()) ending at A000:0000.
  explicit Heap(uint32_t free_bytes);
  // The fewest free bytes in which these blocks can all be allocated.
  static uint32_t BytesFor(const std::vector<uint32_t>& blocks);

  // A paragraph-aligned block with offset 0, or 0 when none is that large.
  FarPtr Allocate(uint32_t bytes);
  // Takes the pointer and size Allocate gave; a block freed twice is ignored.
  void Free(FarPtr block, uint32_t bytes);
  uint32_t FreeBytes() const;
  // A block of the program's data segment, alive for the whole run, or 0 when it is full.
  FarPtr StaticData(uint16_t bytes);

 private:
  std::map<uint32_t, uint32_t> free_blocks_;  // linear start -> bytes (paragraph multiples)
  uint32_t unused_below_ = 0;  // free bytes below the first paragraph of the heap
  uint32_t data_used_ = 0;
};

}  // namespace pc
