// Every INT 13h request of a run, in order, with the disk each drive held at the time: what
// the PC's disk report, a job's progress line, its summary and its exit status are made of.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pc {

struct HeldDisk {
  std::string path;
  std::string form;  // what the path held: "raw image", "ImageDisk image", "new blank disk, raw image", ...
  bool five_inch = false;
  bool write_protected = false;
};

struct DiskRequest {
  int drive = 0;         // DL: 0 is A:, 1 is B:
  int disk = -1;         // the drive's disk at the time (an index into its disks), -1 for none
  uint8_t function = 0;  // AH
  uint8_t count = 0;     // AL as asked: the sectors of a transfer, the DASD type of 17h
  int cylinder = 0, head = 0;
  uint8_t first_sector = 0;
  uint8_t status = 0;        // AH as returned
  uint8_t sectors_done = 0;  // AL as returned by a read, write or verify
  // After a write that succeeded: the sectors the track holds, where the disk tells. More
  // than a whole-track write gave it means data of one format on a disk of another.
  std::optional<int> track_sectors;

  bool OnTrack() const;  // a read, write, verify or format: it names a cylinder and side
  // A read, write or verify of more than one sector, or a format: the requests that move a
  // track. Single-sector requests probe a disk, and their failures are the answer sought.
  bool MovesTrack() const;
  std::optional<int> FirstFailingSector() const;  // of a failed read, write or verify
};

class DiskRequestLog {
 public:
  using Observer = std::function<void(const DiskRequest&)>;

  void DiskInserted(int drive, HeldDisk disk);
  void DriveEmptied(int drive);
  // Stamps the request with the drive's disk, keeps it and tells the observers.
  void Record(DiskRequest request);
  void Observe(Observer observer) { observers_.push_back(std::move(observer)); }

  const std::vector<DiskRequest>& requests() const { return requests_; }
  const std::vector<HeldDisk>& disks(int drive) const { return disks_[drive]; }

 private:
  std::vector<DiskRequest> requests_;
  std::vector<HeldDisk> disks_[2];
  int current_[2] = {-1, -1};
  std::vector<Observer> observers_;
};

}  // namespace pc
