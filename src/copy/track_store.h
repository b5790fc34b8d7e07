// Where the tracks of a copy wait between the source and the target phase: memory slots,
// then a window onto expanded memory, then the temp file.
#pragma once
#include <cstdint>

#include "pc/pc.h"

constexpr uint16_t kSlotBytes = 9230;  // the largest track record
constexpr int kSlotTableSize = 51;
// N stays at or below this, so the (N + 1) x 2 slots fit in the table.
constexpr int16_t kMaxLastMemoryCylinder = 24;

struct TrackPlace {
  enum class Tier { kMemory, kEms, kTempFile };
  Tier tier = Tier::kMemory;
  int slot = 0;  // memory slot number, 1-based
};

struct TrackStoreRecord {
  pc::FarPtr Slots[kSlotTableSize + 1] = {};  // 1-based
  int SlotCount = 0;
  pc::FarPtr TransferBuffers[2] = {};  // side 0, side 1
  uint16_t TrackCounter = 0;
  uint16_t RecordSize = 0;  // R of the running phase
  uint16_t PagesLeft = 0;
  uint16_t WindowOffset = 0;
  bool RemapPending = false;
};
extern TrackStoreRecord TrackStore;

// N from the bytes free at start-up, kept within the slot table.
int16_t ComputeLastMemoryCylinder(uint32_t free_bytes);
void AllocateTrackStore();
void ReleaseTrackStore();
void ResetEmsWindow();
TrackPlace ChooseTrackPlace(int16_t cylinder);
void MapEmsWindow();
void AdvanceEmsWindow(uint16_t record_size);
// The buffer of a place: the slot's block, the window at its offset, or the side's transfer buffer.
pc::FarPtr PlaceBuffer(const TrackPlace& place, int side);

// One record of RecordSize bytes between the side's transfer buffer and the open temp
// file; true only when the whole record moved.
bool WriteTempRecord(uint16_t handle, int side);
bool ReadTempRecord(uint16_t handle, int side);

void ResetTrackStoreState();
