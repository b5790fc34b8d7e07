// A picture of every sector of a disk as SVG: cylinders across, each side a band with its
// sectors down, as the copier's track map lies on the screen; each cell coloured by what
// the reads of it found, with a legend and, on each cell, a tooltip telling its tries.
#pragma once
#include <string>
#include <vector>

namespace app::disk_tools {

enum class SectorState { kNotTried, kFirstPass, kRecovered, kWeak, kUnreadable };

struct MapSector {
  SectorState state = SectorState::kNotTried;
  int tries = 0;  // the reads it took, or that failed
};

struct MapTrack {
  bool formatted = true;            // false: no sector ID was found on the track
  std::vector<MapSector> sectors;   // in the track's order; the count may vary by track
};

struct SectorMap {
  std::string title;  // the disk's path and type
  int cylinders = 0, sides = 0;
  std::vector<MapTrack> tracks;  // cylinder * sides + side; a missing track is drawn empty
};

struct CellBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// The SVG document, UTF-8.
std::string SectorMapSvg(const SectorMap& map);
// Where the cell of a sector (its index in the track, from 0) lies in that picture.
CellBox SectorCell(const SectorMap& map, int cylinder, int side, int sector_index);
// The fill of a sector's cell, "#rrggbb": a recovered sector's shade darkens with its tries.
std::string CellColour(const MapSector& sector);
// The fill of a track that is not formatted.
std::string UnformattedColour();

}  // namespace app::disk_tools
