/*
 * Gives each track a place by pure sequence: nothing records where a track went, so the place
 * follows from the running counter, the EMS window state and the temp-file position. Both phases
 * must therefore start from the same state and make the same calls per track. A place is chosen
 * first, the window is mapped if the place is in EMS, and the window slides only once the track is
 * done with.
 */
#include "copy/track_store.h"

#include <algorithm>

#include "machine/dos_bios.h"
#include "machine/ems_access.h"
#include "shell/trackdup_main.h"

TrackStoreRecord TrackStore;

namespace {

constexpr uint16_t kWindowSlide = 49152;  // three of the window's four 16 KB pages

// Both temp-file transfers use the side's transfer buffer and judge the count moved.
using FileTransfer = bool (*)(uint16_t segment, uint16_t offset, uint16_t count, uint16_t handle);
bool MoveTempRecord(FileTransfer transfer, uint16_t handle, int side) {
  pc::FarPtr buffer = TrackStore.TransferBuffers[side];
  transfer(PtrSegment(buffer), PtrOffset(buffer), TrackStore.RecordSize, handle);
  // The transfer's own result is not enough: DOS reports a full disk as a short count with carry
  // clear, which only this comparison catches.
  return GetLastStatus() == TrackStore.RecordSize;
}

}  // namespace

int16_t ComputeLastMemoryCylinder(uint32_t free_bytes) {
  // 500000 free bytes give 27 - 6 = 21; below 111000 the result is negative, which means no memory
  // slots.
  int32_t cylinder = static_cast<int32_t>(free_bytes / 18500) - 6;
  return static_cast<int16_t>(std::min<int32_t>(cylinder, kMaxLastMemoryCylinder));
}

void AllocateTrackStore() {
  TrackStore.SlotCount = 0;
  for (int16_t cylinder = 0; cylinder <= LastMemoryCylinder; ++cylinder) {
    for (int side = 0; side < 2; ++side) TrackStore.Slots[++TrackStore.SlotCount] = pc::Allocate(kSlotBytes);
  }
  for (pc::FarPtr& buffer : TrackStore.TransferBuffers) buffer = pc::Allocate(kSlotBytes);
}

void ReleaseTrackStore() {
  for (int slot = 1; slot <= TrackStore.SlotCount; ++slot) pc::Free(TrackStore.Slots[slot], kSlotBytes);
  for (pc::FarPtr buffer : TrackStore.TransferBuffers) pc::Free(buffer, kSlotBytes);
}

void ResetEmsWindow() {
  if (EmsState.PagesAllocated != 0) {
    TrackStore.PagesLeft = EmsState.PagesAllocated;
    TrackStore.WindowOffset = 0;
    TrackStore.RemapPending = true;
  } else {
    TrackStore.PagesLeft = 0;
  }
}

TrackPlace ChooseTrackPlace(int16_t cylinder) {
  ++TrackStore.TrackCounter;
  if (cylinder <= LastMemoryCylinder) return {TrackPlace::Tier::kMemory, TrackStore.TrackCounter};
  // A mapping takes four pages. PagesLeft only shrinks during a phase, so after the first
  // temp-file track no later one returns to EMS.
  if (TrackStore.PagesLeft >= 4) return {TrackPlace::Tier::kEms, 0};
  return {TrackPlace::Tier::kTempFile, 0};
}

void MapEmsWindow() {
  if (!TrackStore.RemapPending) return;
  for (uint8_t physical = 0; physical < 4; ++physical) {
    // With 10 pages left, physical pages 0 to 3 show logical pages 9, 8, 7 and 6; after a slide,
    // 6, 5, 4 and 3.
    EmsMapPage(EmsState.Handle, static_cast<uint16_t>(TrackStore.PagesLeft - 1 - physical), physical);
  }
  TrackStore.RemapPending = false;
}

void AdvanceEmsWindow(uint16_t record_size) {
  auto next = static_cast<uint16_t>(TrackStore.WindowOffset + record_size);
  // With 9230-byte records the seventh advance reaches 64610, above the limit of 56305, and slides
  // back to 15458. A whole record thus fits at every offset kept.
  if (next > 65535 - record_size) {
    // The old page 3 becomes page 0, so the next record starts on the very byte it would have.
    TrackStore.PagesLeft = static_cast<uint16_t>(TrackStore.PagesLeft - 3);
    TrackStore.WindowOffset = static_cast<uint16_t>(next - kWindowSlide);
    TrackStore.RemapPending = true;
  } else {
    TrackStore.WindowOffset = next;
  }
}

pc::FarPtr PlaceBuffer(const TrackPlace& place, int side) {
  switch (place.tier) {
    case TrackPlace::Tier::kMemory:
      return TrackStore.Slots[place.slot];
    case TrackPlace::Tier::kEms:
      return pc::MakeFarPtr(EmsState.PageFrameSegment, TrackStore.WindowOffset);
    case TrackPlace::Tier::kTempFile:
      break;
  }
  return TrackStore.TransferBuffers[side];
}

bool WriteTempRecord(uint16_t handle, int side) { return MoveTempRecord(FileWrite, handle, side); }
bool ReadTempRecord(uint16_t handle, int side) { return MoveTempRecord(FileRead, handle, side); }

void ResetTrackStoreState() {
  TrackStore = TrackStoreRecord{};
}
