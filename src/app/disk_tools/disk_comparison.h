// Two disks compared sector by sector in track order: where their data differs, which
// sectors only one of them has, and which ones cannot be read. Both `compare` and a copy
// that checks itself compare through this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/disk_tools/compared_disk.h"

namespace app::disk_tools {

struct SectorPlace {
  int cylinder = 0, head = 0, sector = 0;
  auto operator<=>(const SectorPlace&) const = default;
};
// "12/1/3": cylinder, side and sector.
std::string PlaceText(const SectorPlace& place);

struct DiskComparison {
  // "A is 1.4M (80 x 2 x 18), B is 720K (80 x 2 x 9)" when their tracks are laid out
  // differently, and then no sector is compared; empty when they are alike.
  std::string format_difference;
  uint64_t sectors_compared = 0;
  std::vector<SectorPlace> differing;                        // both read, other data
  std::vector<SectorPlace> only_on_a, only_on_b;             // the other disk has no such sector
  std::vector<SectorPlace> unreadable_on_a, unreadable_on_b;  // the other disk reads it
  std::vector<SectorPlace> unreadable_on_both;               // no difference, but told

  // Every sector the disks differ in: all of the above but those unreadable on both.
  std::vector<SectorPlace> Differences() const;
  bool same() const { return format_difference.empty() && Differences().empty(); }
};

// "3.5-inch 1.4M (80 x 2 x 18)", or "3.5-inch, 80 x 2 x 10" for none of the four types.
std::string FormatText(const ComparedDisk& disk);

// These tracks of both in the order given, each sector of A's shape read once on each
// disk. `a_tracks`, when given, gets A's tracks as read.
DiskComparison CompareTracks(ComparedDisk& a, ComparedDisk& b, const std::vector<pc::TrackAddress>& tracks,
                             std::vector<ComparedTrack>* a_tracks = nullptr);

// The whole disks: their formats, then every track either has, cylinder by cylinder.
DiskComparison CompareDisks(ComparedDisk& a, ComparedDisk& b, std::vector<ComparedTrack>* a_tracks = nullptr);

}  // namespace app::disk_tools
