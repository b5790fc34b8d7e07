// A job's sector map, drawn from its disk requests: the copier reads each track once, so
// what the requests tell of a sector is whether the last one that moved its track got to
// it (read at the first pass), failed at it (unreadable) or stopped before it (not tried).
#pragma once
#include <map>
#include <string>
#include <utility>

#include "app/disk_tools/sector_map_svg.h"
#include "pc/disk/disk_request_log.h"

namespace app::jobs {

// Told each request of a run, it keeps the stories of the tracks of the first disk of a
// drive: the log lets go of a disk's good tracks when the disk leaves, at the latest at the end.
class RequestMapper {
 public:
  explicit RequestMapper(int drive) : drive_(drive) {}
  void Note(const pc::DiskRequest& request);
  disk_tools::SectorMap Map(const std::string& title) const;

 private:
  int drive_;
  std::map<std::pair<int, int>, pc::TrackStory> tracks_;  // by cylinder and side
};

}  // namespace app::jobs
