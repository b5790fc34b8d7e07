// The 1 MB real-mode address space of the PC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "pc/far_pointer.h"

namespace pc {

// Fixed places of the memory map.
constexpr uint16_t kVideoSegment = 0xB800;      // 80 x 25 text, character then attribute
constexpr uint16_t kEmsFrameSegment = 0xE000;   // four 16 KB EMS pages, unless placed elsewhere
constexpr uint16_t kHeapEndSegment = 0xA000;    // conventional memory ends here
constexpr uint32_t kAddressSpace = 0x100000;

class Memory {
 public:
  // calloc'd: the host gives zeroed pages as they are first touched, so the megabyte costs
  // only what the program uses of it.
  Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kAddressSpace, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }

  // Addresses wrap at 1 MB, as on a PC with the A20 line off.
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (kAddressSpace - 1);
  }
  uint8_t Byte(uint32_t linear) const { return bytes_[linear & (kAddressSpace - 1)]; }
  void SetByte(uint32_t linear, uint8_t value) {
    uint32_t at = linear & (kAddressSpace - 1);
    CountWrite(at, 1);
    bytes_[at] = value;
  }
  uint16_t Word(uint32_t linear) const {
    return static_cast<uint16_t>(Byte(linear) | (Byte(linear + 1) << 8));
  }
  void SetWord(uint32_t linear, uint16_t value) {
    SetByte(linear, static_cast<uint8_t>(value & 0xFF));
    SetByte(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  // Block moves between host buffers and PC memory; both wrap at 1 MB like single bytes.
  // Write is how the PC's devices fill the program's buffers.
  void Read(uint32_t linear, void* to, size_t count) const;
  void Write(uint32_t linear, const void* from, size_t count);

  // Every block Write that reaches below `end` (the vector table) is first shown to
  // `check`, which may stop the program. Single bytes and words are the program's own
  // stores and are not checked.
  void GuardBlockWrites(uint32_t end, std::function<void(uint32_t linear, size_t count)> check) {
    guarded_end_ = end;
    check_ = std::move(check);
  }

  // Direct view for the pieces of the PC that own a region (video memory, EMS frame).
  // Writes through it are not counted as watched writes.
  uint8_t* Raw(uint32_t linear) { return &bytes_[linear & (kAddressSpace - 1)]; }
  const uint8_t* Raw(uint32_t linear) const { return &bytes_[linear & (kAddressSpace - 1)]; }

  // Every write that touches a watched region counts, whoever makes it: how the video
  // service learns that the screen may have changed, and EMS that its frame was written.
  // Watch gives the number to ask watched_writes with.
  int Watch(uint32_t linear, uint32_t bytes) {
    watches_.push_back({linear, linear + bytes, 0});
    return static_cast<int>(watches_.size()) - 1;
  }
  uint64_t watched_writes(int watch) const { return watches_[static_cast<size_t>(watch)].writes; }

 private:
  void CountWrite(uint32_t at, size_t count) {
    for (WatchedRegion& region : watches_)
      if (at < region.end && at + count > region.begin) ++region.writes;
  }

  struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], FreeBytes> bytes_;
  uint32_t guarded_end_ = 0;
  std::function<void(uint32_t, size_t)> check_;
  struct WatchedRegion {
    uint32_t begin, end;
    uint64_t writes;
  };
  std::vector<WatchedRegion> watches_;
};

}  // namespace pc
