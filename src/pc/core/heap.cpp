#include "pc/core/heap.h"

#include <iterator>

#include "pc_common/dma_boundary.h"

namespace pc {

namespace {
constexpr uint16_t kDataSegment = 0x0050;  // the program's data segment, right after the BIOS data
constexpr uint32_t kDataBytes = 0x4000;
constexpr uint32_t kHeapTop = static_cast<uint32_t>(kHeapEndSegment) << 4;

uint32_t Paragraphs(uint32_t bytes) {
  uint32_t size = (bytes + 15) & ~0xFu;
  return size == 0 ? 16 : size;
}
}  // namespace

uint32_t Heap::MaxFreeBytes() { return kHeapTop - Memory::Linear(kDataSegment, 0) - kDataBytes; }

// Blocks start on a paragraph, so the few bytes below the first paragraph boundary hold
// none; they still count as free, so the free count is exactly the bytes asked for.
Heap::Heap(uint32_t free_bytes) {
  const uint32_t start = (kHeapTop - free_bytes + 15) & ~0xFu;
  if (start < kHeapTop) free_blocks_[start] = kHeapTop - start;
  unused_below_ = free_bytes - (kHeapTop - start);
}

uint32_t Heap::BytesFor(const std::vector<uint32_t>& blocks) {
  uint32_t total = 0;
  for (uint32_t bytes : blocks) total += Paragraphs(bytes);
  return total;
}

// First fit over paragraph-aligned free blocks. As the real PC's heap does, a block up to
// 64 KB starts past the DMA boundary it would cross; the bytes below stay free.
FarPtr Heap::Allocate(uint32_t bytes) {
  uint32_t size = Paragraphs(bytes);
  for (auto it = free_blocks_.begin(); it != free_blocks_.end(); ++it) {
    const uint32_t free_start = it->first, free_end = it->first + it->second;
    uint32_t start = free_start;
    if (size <= 0x10000 && CrossesDmaBoundary(start, size)) start = (start + 0x10000) & ~0xFFFFu;
    if (start + size > free_end) continue;
    free_blocks_.erase(it);
    if (start > free_start) free_blocks_[free_start] = start - free_start;
    if (free_end > start + size) free_blocks_[start + size] = free_end - (start + size);
    return MakeFarPtr(static_cast<uint16_t>(start >> 4), 0);
  }
  return 0;
}

void Heap::Free(FarPtr block, uint32_t bytes) {
  uint32_t start = Memory::Linear(FarSegment(block), FarOffset(block));
  auto [it, inserted] = free_blocks_.emplace(start, Paragraphs(bytes));
  if (!inserted) return;  // freeing a block twice: keep the heap as it is
  auto next = std::next(it);
  if (next != free_blocks_.end() && it->first + it->second == next->first) {
    it->second += next->second;
    free_blocks_.erase(next);
  }
  if (it != free_blocks_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      free_blocks_.erase(it);
    }
  }
}

uint32_t Heap::FreeBytes() const {
  uint32_t total = unused_below_;
  for (const auto& [start, size] : free_blocks_) total += size;
  return total;
}

FarPtr Heap::StaticData(uint16_t bytes) {
  uint32_t size = (bytes + 15u) & ~0xFu;
  if (data_used_ + size > kDataBytes) return 0;
  FarPtr block = MakeFarPtr(static_cast<uint16_t>(kDataSegment + data_used_ / 16), 0);
  data_used_ += size;
  return block;
}

}  // namespace pc
