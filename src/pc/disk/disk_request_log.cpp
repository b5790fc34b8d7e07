/*
 * Tallies diskette requests by track. Record stamps each request with the disk its drive holds,
 * adds it to that track's story and passes it to the observers. When a disk leaves, the stories
 * that ended well shrink to counts and the others stay. DiskInserted must therefore come before
 * the requests meant for that disk.
 */
#include "pc/disk/disk_request_log.h"

#include <algorithm>

#include "pc/core/interrupt_numbers.h"
#include "pc/disk/disk_medium.h"

namespace pc {

// Read, write, verify and format are the consecutive functions 02h to 05h, so a range test is
// enough.
bool DiskRequest::OnTrack() const { return function >= int13::kReadSectors && function <= int13::kFormatTrack; }

bool DiskRequest::MovesTrack() const { return function == int13::kFormatTrack || (OnTrack() && count > 1); }

std::optional<int> DiskRequest::FirstFailingSector() const {
  if (status == 0 || function < int13::kReadSectors || function > int13::kVerifySectors) return std::nullopt;
  // A read from sector 1 with 5 done failed at sector 6.
  return first_sector + sectors_done;
}

bool DiskRequest::LeftOtherFormat() const {
  return function == int13::kWriteSectors && status == disk_status::kOk && first_sector == 1 && track_sectors &&
         *track_sectors > count;
}

void TrackStory::Add(const DiskRequest& request) {
  if (request.function == int13::kReadSectors && request.status == disk_status::kOk && request.track_sectors) {
    // Sectors 1 to 9, then 10 to 18, give 9 and then 18. This stands before the MovesTrack test so
    // that single-sector reads count too.
    read_to = std::max(read_to, request.first_sector + request.sectors_done - 1);
    held_when_read = *request.track_sectors;
  }
  if (!request.MovesTrack()) return;
  last = request;
  // The counts tell what reached the disk: a write that failed part way still wrote.
  const bool moved = request.status == disk_status::kOk || request.sectors_done > 0;
  written |= request.function == int13::kWriteSectors && moved;
  // A failure is already in `last`; the flags from earlier good requests stay.
  if (request.status != disk_status::kOk) return;
  read |= request.function == int13::kReadSectors;
  formatted |= request.function == int13::kFormatTrack;
  verified |= request.function == int13::kVerifySectors;
}

bool TrackStory::Failed() const { return last && last->status != disk_status::kOk; }

// Reading up to sector 9 of a track that holds 18 leaves out 9.
int TrackStory::SectorsLeftOut() const { return read && held_when_read > read_to ? held_when_read - read_to : 0; }

void TrackCounts::Count(const TrackStory& story) {
  if (!story.last) return;
  ++moved;
  read += story.read;
  written += story.written;
  formatted += story.formatted;
  verified += story.verified;
}

// A disk that leaves its drive gets no more requests: its tracks that ended well are only
// counted from now on, which keeps a run of many disks as small as a run of one.
void DiskRequestLog::DiskLeft(int drive) {
  const int disk = current_[drive];
  if (disk < 0) return;
  // Keys sort by drive, disk, cylinder and head, so the lowest cylinder and head find the disk's
  // first track, and its tracks follow in one run.
  auto track = tracks_.lower_bound({drive, disk, INT32_MIN, INT32_MIN});
  while (track != tracks_.end() && track->first.drive == drive && track->first.disk == disk) {
    const TrackStory& story = track->second;
    if (story.Failed() || (story.last && story.last->LeftOtherFormat()) || story.SectorsLeftOut() > 0) {
      ++track;
      continue;
    }
    // Counted before the erase, which destroys the story this refers to.
    ended_well_.Count(story);
    track = tracks_.erase(track);
  }
}

void DiskRequestLog::DiskInserted(int drive, HeldDisk disk) {
  // Must run while `current_` still names the old disk.
  DiskLeft(drive);
  disks_[drive].push_back(std::move(disk));
  current_[drive] = static_cast<int>(disks_[drive].size()) - 1;
}

void DiskRequestLog::DiskSaved(int drive, HostImageFile::SavedFile saved) {
  // Keyed by path, so a later save there replaces the earlier one.
  if (current_[drive] >= 0) saves_[disks_[drive][static_cast<size_t>(current_[drive])].path] = std::move(saved);
}

std::optional<HostImageFile::SavedFile> DiskRequestLog::last_save(const std::string& path) const {
  const auto found = saves_.find(path);
  return found == saves_.end() ? std::nullopt : std::optional(found->second);
}

void DiskRequestLog::DriveEmptied(int drive) {
  DiskLeft(drive);
  current_[drive] = -1;
}

void DiskRequestLog::Record(DiskRequest request) {
  // `current_` has two entries; requests for other drive numbers are filed under no disk.
  request.disk = request.drive <= 1 ? current_[request.drive] : -1;
  ++request_count_;
  if (request.MovesTrack() || (request.OnTrack() && request.track_sectors))
    tracks_[{request.drive, request.disk, request.cylinder, request.head}].Add(request);
  if (keep_requests_) requests_.push_back(request);
  // Told last, so that an observer finds this request already in the totals.
  for (const Observer& observer : observers_) observer(request);
}

}  // namespace pc
