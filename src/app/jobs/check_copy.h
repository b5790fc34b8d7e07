// A copy that checks itself: once the PC has shut down and saved its disks, the target is
// read back and compared with the source, sector by sector, over the tracks the copy wrote
// there. Each sector is read once on each disk, at the pace of the drive that holds it.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/disk_report.h"
#include "app/json_writer.h"
#include "pc/disk/disk_argument.h"
#include "pc/disk/disk_image.h"
#include "pc/disk/disk_request_log.h"

namespace app::jobs {

// The tracks a copy wrote whole on one drive and their sectors, noted as its requests go by
// (the log forgets the tracks that ended well once the PC shuts down).
class WrittenTracks {
 public:
  // Notes the writes to `drive` from now on; the log must not outlive this.
  void Watch(pc::DiskRequestLog& log, int drive);
  const std::set<pc::TrackAddress>& tracks() const { return tracks_; }
  int drive() const { return drive_; }
  int sectors() const { return sectors_; }

 private:
  std::set<pc::TrackAddress> tracks_;
  int drive_ = 0, sectors_ = 0;
};

struct CopyCheck {
  int tracks = 0;  // the tracks compared
  uint64_t source_sector_reads = 0, target_sector_reads = 0;
  // The target's tracks that read back other than the source: other data, a sector missing
  // or unreadable there (`last` is null). A track the copy already failed is not told again.
  std::vector<FailedTrack> differing;
  std::string error;  // why a disk could not be read back; empty when both were
};

// `source` is the disk or the image file the copy read, `target` the disk it wrote, and
// `failed` the tracks the copy failed.
CopyCheck CheckCopy(const pc::DiskSpec& source, const pc::DiskSpec& target, const WrittenTracks& written,
                    const std::vector<FailedTrack>& failed);

// The member "check": what the check compared, read and found; null when none was asked for.
void WriteCopyCheck(JsonWriter& json, const CopyCheck* check);

}  // namespace app::jobs
