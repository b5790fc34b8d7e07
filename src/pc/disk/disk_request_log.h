// Every INT 13h request of a run, with the disk each drive held at the time: what the PC's
// disk report, a job's progress line, its summary and its exit status are made of. The
// tracks' stories are kept as the requests come, so the totals cost the same for one copy
// as for a hundred; the requests themselves are kept only for a report.
#pragma once
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/disk/host_image_file.h"

namespace pc {

struct HeldDisk {
  std::string path;
  std::string form;  // what the path held: "raw image", "ImageDisk image", "new blank disk, raw image", ...
  bool five_inch = false;
  bool write_protected = false;
};

// Narrow fields: a report of a hundred copies keeps some 200,000 of these.
struct DiskRequest {
  int disk = -1;         // the drive's disk at the time (an index into its disks), -1 for none
  int cylinder = 0;
  uint8_t drive = 0;     // DL: 0 is A:, 1 is B:
  uint8_t head = 0;
  uint8_t function = 0;  // AH
  uint8_t count = 0;     // AL as asked: the sectors of a transfer, the DASD type of 17h
  uint8_t first_sector = 0;
  uint8_t status = 0;        // AH as returned
  uint8_t sectors_done = 0;  // AL as returned by a read, write or verify
  // After a read or write that succeeded: the sectors the track holds, where the disk
  // tells. More than a whole-track write gave it means data of one format on a disk of
  // another; more than the reads of a track reached, sectors that were left out.
  std::optional<uint8_t> track_sectors;

  bool OnTrack() const;  // a read, write, verify or format: it names a cylinder and side
  // A read, write or verify of more than one sector, or a format: the requests that move a
  // track. Single-sector requests probe a disk, and their failures are the answer sought.
  bool MovesTrack() const;
  std::optional<int> FirstFailingSector() const;  // of a failed read, write or verify
  // A good write of a whole track from sector 1 that left more sectors on it than it wrote.
  bool LeftOtherFormat() const;
};

// A track's outcome is that of the last request that moved it: a write that fails and is
// followed by a format and a good write is a written track.
struct TrackStory {
  std::optional<DiskRequest> last;  // nothing: no request moved it
  bool read = false, written = false, formatted = false, verified = false;
  // The last sector the good reads of the track reached (one of a split read may be a
  // single sector), and the sectors the track held then.
  int read_to = 0, held_when_read = 0;

  void Add(const DiskRequest& request);
  bool Failed() const;
  // The sectors past those read on a track that was read: what a copy of it left out.
  int SectorsLeftOut() const;
};

// How many tracks some requests moved at all, and read, wrote, formatted and verified.
struct TrackCounts {
  int moved = 0, read = 0, written = 0, formatted = 0, verified = 0;
  void Count(const TrackStory& story);
};

struct TrackOfDisk {
  int drive = 0, disk = -1, cylinder = 0, head = 0;
  auto operator<=>(const TrackOfDisk&) const = default;
};

class DiskRequestLog {
 public:
  using Observer = std::function<void(const DiskRequest&)>;

  void DiskInserted(int drive, HeldDisk disk);
  void DriveEmptied(int drive);
  // Stamps the request with the drive's disk, tallies it, keeps it when asked to and tells
  // the observers.
  void Record(DiskRequest request);
  void Observe(Observer observer) { observers_.push_back(std::move(observer)); }
  // From now on every request is kept, for requests(): a report asks for them.
  void KeepRequests() { keep_requests_ = true; }
  bool keeps_requests() const { return keep_requests_; }
  // The drive's disk was saved, as `saved` tells; the last save to each path is kept.
  void DiskSaved(int drive, HostImageFile::SavedFile saved);
  std::optional<HostImageFile::SavedFile> last_save(const std::string& path) const;

  int request_count() const { return request_count_; }
  const std::vector<DiskRequest>& requests() const { return requests_; }
  const std::vector<HeldDisk>& disks(int drive) const { return disks_[drive]; }

  // The stories of the tracks of the disks in the drives (and of no disk), and of those
  // tracks of disks gone that failed, were left of another format or had sectors left out,
  // in the order of the key.
  const std::map<TrackOfDisk, TrackStory>& tracks() const { return tracks_; }
  // The tracks of the disks gone that ended well, which tracks() no longer holds.
  const TrackCounts& ended_well() const { return ended_well_; }

 private:
  void DiskLeft(int drive);

  int request_count_ = 0;
  bool keep_requests_ = false;
  std::vector<DiskRequest> requests_;
  std::vector<HeldDisk> disks_[2];
  std::map<std::string, HostImageFile::SavedFile> saves_;
  int current_[2] = {-1, -1};
  std::map<TrackOfDisk, TrackStory> tracks_;
  TrackCounts ended_well_;
  std::vector<Observer> observers_;
};

}  // namespace pc
