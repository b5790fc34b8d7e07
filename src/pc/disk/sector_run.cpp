/*
 * Turns a run on one track into a byte offset and device transfers. MoveTrackRun cuts the run to
 * the sectors the geometry has, MoveSectors does the tries and the sector by sector fallback, and
 * the caller's status_of translates an error that remains. IsStandardTrack is a separate check of
 * address fields before a format.
 */
#include "pc/disk/sector_run.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace pc {

namespace {

// No disk, no device, a protected disk or a driver that stopped answering: trying again
// changes nothing.
bool WorthRetrying(int error) {
  return error != ENXIO && error != ENODEV && error != ENOMEDIUM && error != EROFS && error != ETIMEDOUT;
}

// A short transfer sets no error number, so it counts as an I/O error.
int ErrorOf(long moved) { return moved < 0 ? static_cast<int>(-moved) : EIO; }

// The error number of the first sector that failed, or 0.
int MoveSectors(uint64_t offset, size_t sectors, const SectorTransfer& transfer, const std::function<void()>& reset,
                size_t* done) {
  int error = 0;
  for (int attempt = 0; attempt < kBiosTries; ++attempt) {
    if (attempt > 0) reset();
    long moved = transfer(offset, 0, sectors);
    if (moved == static_cast<long>(sectors * kBiosSectorBytes)) {
      *done = sectors;
      return 0;
    }
    error = ErrorOf(moved);
    // Returning here also skips the single sectors, so `done` stays at the 0 that MoveTrackRun
    // set.
    if (!WorthRetrying(error)) return error;
  }
  // A single sector is still worth a try alone: the controller stops at the first bad one.
  for (size_t i = 0; i < sectors; ++i) {
    // Each sector gets one try and no reset comes first. The loop can also get through all of
    // them, and then the run succeeds after all.
    long moved = transfer(offset + i * kBiosSectorBytes, i, 1);
    if (moved != static_cast<long>(kBiosSectorBytes)) return ErrorOf(moved);
    *done = i + 1;
  }
  return 0;
}

}  // namespace

uint8_t MoveTrackRun(const RawGeometry& geometry, const TrackRun& run, const SectorTransfer& transfer,
                     const std::function<void()>& reset, const std::function<uint8_t(int error)>& status_of,
                     size_t* done) {
  *done = 0;
  if (run.sectors == 0) return disk_status::kOk;
  bool on_disk = run.cylinder >= 0 && run.cylinder < geometry.cylinders && run.head >= 0 && run.head < geometry.heads &&
                 run.first >= 1 && run.first <= geometry.sectors;
  if (!on_disk) return disk_status::kSectorNotFound;
  // With 18 sectors on the track, a run of 4 from sector 17 is cut to 18 - 17 + 1 = 2, starting
  // (17 - 1) * 512 = 8192 bytes into the track.
  size_t there = std::min<size_t>(run.sectors, geometry.sectors - run.first + 1);
  uint64_t offset = RawTrackOffset(geometry, {run.cylinder, run.head}) + uint64_t(run.first - 1) * kBiosSectorBytes;
  int error = MoveSectors(offset, there, transfer, reset, done);
  // A device error takes precedence; only when the part on the track came across does a cut run
  // end as sector not found, with `done` telling how much is valid.
  if (error != 0) return status_of(error);
  return there < run.sectors ? disk_status::kSectorNotFound : disk_status::kOk;
}

bool IsStandardTrack(std::span<const SectorAddress> sectors, const RawGeometry& geometry, int cylinder, int head) {
  if (sectors.size() != static_cast<size_t>(geometry.sectors)) return false;
  // Indexed by sector number from 1. With the count equal to the geometry's, refusing repeats and
  // numbers out of range leaves exactly one of each.
  std::vector<bool> seen(sectors.size() + 1);
  for (const SectorAddress& s : sectors) {
    if (s.cylinder != cylinder || s.head != head || s.size_code != 2 || s.number < 1 || s.number > sectors.size() ||
        seen[s.number])
      return false;
    seen[s.number] = true;
  }
  return true;
}

}  // namespace pc
