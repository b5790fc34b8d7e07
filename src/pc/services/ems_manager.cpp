#include "pc/services/ems_manager.h"

#include "pc/core/interrupt_numbers.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

// EMS status codes returned in AH.
enum EmsStatus : uint8_t {
  kOk = 0x00,
  kInvalidHandle = 0x83,
  kUnknownFunction = 0x84,
  kNoMoreHandles = 0x85,
  kMoreThanTotal = 0x87,
  kMoreThanFree = 0x88,
  kLogicalPageOutOfRange = 0x8A,
  kPhysicalPageOutOfRange = 0x8B,
};

constexpr uint16_t kLastHandle = 0xFE;  // handle 0 belongs to the operating system
constexpr uint16_t kUnmapPage = 0xFFFF;
constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

}  // namespace

EmsManager::EmsManager(Memory& memory, uint16_t total_pages, uint16_t frame_segment)
    : memory_(memory),
      frame_segment_(frame_segment),
      frame_watch_(memory.Watch(Memory::Linear(frame_segment, 0), kPhysicalPages * kPageBytes)),
      pages_(total_pages),
      in_use_(total_pages, false) {
  frame_.fill(kUnmapped);
  memory_.Write(Memory::Linear(kDeviceSegment, 0x000A), kDeviceName, sizeof kDeviceName);
}

uint16_t EmsManager::free_pages() const {
  return static_cast<uint16_t>(std::count(in_use_.begin(), in_use_.end(), false));
}

void EmsManager::Install(InterruptVectors& vectors) {
  vectors.Install(vector::kEms, MakeFarPtr(kDeviceSegment, kEntryOffset), [this](Registers& r) { Interrupt67(r); });
}

void EmsManager::Interrupt67(Registers& regs) {
  switch (regs.ah()) {
    case int67::kGetPageFrame:
      regs.bx = frame_segment_;
      regs.set_ah(kOk);
      break;
    case int67::kGetPageCounts:
      regs.dx = total_pages();
      regs.bx = free_pages();
      regs.set_ah(kOk);
      break;
    case int67::kAllocatePages: Allocate(regs); break;
    case int67::kMapPage: MapPage(regs); break;
    case int67::kReleasePages: Release(regs); break;
    default: regs.set_ah(kUnknownFunction); break;
  }
}

// A request for 0 pages gets a handle with no pages (as LIM 4.0 allows) rather than the
// error of older managers: a program that takes "all free pages" when none are free must
// not see a failure it could take for something else.
void EmsManager::Allocate(Registers& regs) {
  const uint16_t wanted = regs.bx;
  if (wanted > total_pages()) return regs.set_ah(kMoreThanTotal);
  if (wanted > free_pages()) return regs.set_ah(kMoreThanFree);
  uint16_t handle = 1;
  while (handle <= kLastHandle && handles_.contains(handle)) ++handle;
  if (handle > kLastHandle) return regs.set_ah(kNoMoreHandles);
  std::vector<int>& owned = handles_[handle];
  for (int page = 0; owned.size() < wanted; ++page) {
    if (in_use_[page]) continue;
    in_use_[page] = true;
    owned.push_back(page);
  }
  regs.dx = handle;
  regs.set_ah(kOk);
}

void EmsManager::MapPage(Registers& regs) {
  auto owner = handles_.find(regs.dx);
  if (owner == handles_.end()) return regs.set_ah(kInvalidHandle);
  const int physical = regs.al();
  if (physical >= kPhysicalPages) return regs.set_ah(kPhysicalPageOutOfRange);
  const uint16_t logical = regs.bx;
  if (logical != kUnmapPage && logical >= owner->second.size()) return regs.set_ah(kLogicalPageOutOfRange);

  const int board_page = logical == kUnmapPage ? kUnmapped : owner->second[logical];
  // A page mapped where it already shows, and nowhere else, is there with its latest bytes.
  if (board_page != kUnmapped && frame_[physical] == board_page &&
      std::count(frame_.begin(), frame_.end(), board_page) == 1)
    return regs.set_ah(kOk);
  SaveFrame(physical);
  frame_[physical] = kUnmapped;
  if (board_page != kUnmapped) {
    // The same page may already show elsewhere in the frame: bring its latest bytes along.
    // Two frame views of one page are copies; the one saved last wins.
    SaveFramesOf(board_page);
    frame_[physical] = board_page;
    LoadFrame(physical);
  }
  regs.set_ah(kOk);
}

void EmsManager::Release(Registers& regs) {
  auto owner = handles_.find(regs.dx);
  if (owner == handles_.end()) return regs.set_ah(kInvalidHandle);
  for (int board_page : owner->second) {
    for (int& shown : frame_)
      if (shown == board_page) shown = kUnmapped;
    in_use_[board_page] = false;
    pages_[board_page].clear();  // the next owner starts from a blank page
  }
  handles_.erase(owner);
  regs.set_ah(kOk);
}

uint8_t* EmsManager::Frame(int physical) {
  return memory_.Raw(Memory::Linear(frame_segment_, static_cast<uint16_t>(physical * kPageBytes)));
}

void EmsManager::SaveFrame(int physical) {
  // Nothing written into the frame since this page was loaded or saved: the board has it.
  if (frame_[physical] == kUnmapped || memory_.watched_writes(frame_watch_) == synced_at_[physical]) return;
  const uint8_t* shown = Frame(physical);
  pages_[frame_[physical]].assign(shown, shown + kPageBytes);
  synced_at_[physical] = memory_.watched_writes(frame_watch_);
}

void EmsManager::LoadFrame(int physical) {
  const std::vector<uint8_t>& page = pages_[frame_[physical]];
  if (page.empty()) {
    std::memset(Frame(physical), 0, kPageBytes);
  } else {
    std::memcpy(Frame(physical), page.data(), kPageBytes);
  }
  synced_at_[physical] = memory_.watched_writes(frame_watch_);  // a copy through Raw, not counted
}

void EmsManager::SaveFramesOf(int board_page) {
  for (int physical = 0; physical < kPhysicalPages; ++physical)
    if (frame_[physical] == board_page) SaveFrame(physical);
}

}  // namespace pc
