// A LIM EMS manager: INT 67h functions 41h to 45h and the page frame (E000:0000 unless placed
// elsewhere, as managers do on machines whose upper memory holds other things).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "pc/core/interrupt_vectors.h"
#include "pc/core/memory.h"
#include "pc/registers.h"

namespace pc {

class EmsManager {
 public:
  // Where the INT 67h vector points: the device header with "EMMXXXX0" at offset 0Ah.
  static constexpr uint16_t kDeviceSegment = 0xC800;
  static constexpr uint16_t kEntryOffset = 0x0012;
  static constexpr uint32_t kPageBytes = 0x4000;
  static constexpr int kPhysicalPages = 4;

  EmsManager(Memory& memory, uint16_t total_pages, uint16_t frame_segment = kEmsFrameSegment);
  void Install(InterruptVectors& vectors);
  void Interrupt67(Registers& regs);
  uint16_t free_pages() const;
  uint16_t total_pages() const { return static_cast<uint16_t>(pages_.size()); }

 private:
  static constexpr int kUnmapped = -1;

  void Allocate(Registers& regs);
  void MapPage(Registers& regs);
  void Release(Registers& regs);
  uint8_t* Frame(int physical);
  void SaveFrame(int physical);  // the frame's bytes back into its board page
  void LoadFrame(int physical);  // the board page's bytes into the frame
  void SaveFramesOf(int board_page);

  Memory& memory_;
  uint16_t frame_segment_;
  int frame_watch_;  // counts the writes into the frame
  std::vector<std::vector<uint8_t>> pages_;   // every logical page of the board; empty until first saved
  std::vector<bool> in_use_;                  // board pages that belong to a handle
  std::map<uint16_t, std::vector<int>> handles_;  // handle -> its board pages, logical page order
  std::array<int, kPhysicalPages> frame_;     // board page shown in each physical page, or kUnmapped
  // The frame's write count when each physical page last matched its board page.
  std::array<uint64_t, kPhysicalPages> synced_at_{};
};

}  // namespace pc
