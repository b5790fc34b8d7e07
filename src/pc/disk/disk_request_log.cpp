/*
 * Ties each request to the disk in its drive through an index that DiskInserted sets and
 * DriveEmptied clears, so these must be called in the order things happen.
 */
#include "pc/disk/disk_request_log.h"

#include "pc/core/interrupt_numbers.h"

namespace pc {

// Relies on read, write, verify and format having consecutive function numbers.
bool DiskRequest::OnTrack() const { return function >= int13::kReadSectors && function <= int13::kFormatTrack; }

bool DiskRequest::MovesTrack() const { return function == int13::kFormatTrack || (OnTrack() && count > 1); }

std::optional<int> DiskRequest::FirstFailingSector() const {
  if (status == 0 || function < int13::kReadSectors || function > int13::kVerifySectors) return std::nullopt;
  // A read from sector 4 that managed 3 failed at 7.
  return first_sector + sectors_done;
}

void DiskRequestLog::DiskInserted(int drive, HeldDisk disk) {
  // Disks taken out stay listed, so indexes in older requests keep their meaning.
  disks_[drive].push_back(std::move(disk));
  current_[drive] = static_cast<int>(disks_[drive].size()) - 1;
}

void DiskRequestLog::DriveEmptied(int drive) { current_[drive] = -1; }

void DiskRequestLog::Record(DiskRequest request) {
  // The drive number is DL as the program gave it, so it is checked before it indexes current_.
  request.disk = request.drive >= 0 && request.drive <= 1 ? current_[request.drive] : -1;
  requests_.push_back(request);
  for (const Observer& observer : observers_) observer(requests_.back());
}

}  // namespace pc
