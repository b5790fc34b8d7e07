// A request's run of sectors on one track moved in one device call, as a controller moves
// a track's run in one command: retried as a BIOS retries (three tries, a reset between),
// and when the run still fails, sector by sector up to the first that fails, so that what
// came across is in place and counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "pc/disk/disk_medium.h"
#include "pc/disk/raw_format.h"

namespace pc {

constexpr int kBiosTries = 3;

struct TrackRun {
  int cylinder = 0, head = 0;
  uint8_t first = 1;   // the first sector's number
  size_t sectors = 0;  // how many from there
};

// Moves `count` sectors of the run from its sector `from`, which lie at byte `offset` of
// the device; the bytes moved, or -errno.
using SectorTransfer = std::function<long(uint64_t offset, size_t from, size_t count)>;

// The run as far as the geometry's track has its sectors (beyond, the controller finds no
// address field: 04h). `status_of` turns a failed call's error number into the status;
// `done` sectors came across in every case.
uint8_t MoveTrackRun(const RawGeometry& geometry, const TrackRun& run, const SectorTransfer& transfer,
                     const std::function<void()>& reset, const std::function<uint8_t(int error)>& status_of,
                     size_t* done);

// The address fields are the track of the geometry at this place, in any order: what a
// device that lays down only its own format can format.
bool IsStandardTrack(std::span<const SectorAddress> sectors, const RawGeometry& geometry, int cylinder, int head);

}  // namespace pc
