#include "app/jobs/request_map.h"

#include <algorithm>

#include "pc/disk/disk_medium.h"

namespace app::jobs {

namespace {

using disk_tools::MapSector;
using disk_tools::MapTrack;
using disk_tools::SectorState;

// The sectors of a track as the last request that moved it tells them.
MapTrack TrackOf(const pc::DiskRequest& last) {
  MapTrack track;
  const int sectors = last.first_sector - 1 + last.count;
  const std::optional<int> failing = last.FirstFailingSector();
  // A read that finds no address mark at its first sector found no format on the track.
  if (failing && *failing == last.first_sector && last.status == pc::disk_status::kAddressMarkNotFound) {
    track.formatted = false;
    return track;
  }
  for (int number = 1; number <= sectors; ++number) {
    MapSector sector{SectorState::kFirstPass, 1};
    if (last.status != pc::disk_status::kOk && !failing) sector.state = SectorState::kUnreadable;  // a format
    else if (failing && number == *failing) sector.state = SectorState::kUnreadable;
    else if ((failing && number > *failing) || number < last.first_sector) sector = {SectorState::kNotTried, 0};
    track.sectors.push_back(sector);
  }
  return track;
}

}  // namespace

void RequestMapper::Note(const pc::DiskRequest& request) {
  if (request.drive == drive_ && request.disk == 0 && request.head < 2) tracks_[{request.cylinder, request.head}].Add(request);
}

disk_tools::SectorMap RequestMapper::Map(const std::string& title) const {
  disk_tools::SectorMap map{title, 0, 2, {}};
  for (const auto& [where, story] : tracks_)
    if (story.last) map.cylinders = std::max(map.cylinders, where.first + 1);
  map.tracks.resize(size_t(map.cylinders) * 2);
  for (const auto& [where, story] : tracks_)
    if (story.last) map.tracks[size_t(where.first) * 2 + where.second] = TrackOf(*story.last);
  return map;
}

}  // namespace app::jobs
