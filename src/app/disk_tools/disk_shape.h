// The cylinders, sides and sectors of a disk a tool walks, and the rate they are read at.
#pragma once
#include "pc/disk/disk_medium.h"

namespace app::disk_tools {

struct DiskShape {
  int cylinders = 0, heads = 2, sectors = 0;  // sectors a track, numbered from 1
  pc::DataRate rate = pc::DataRate::k500kbps;
  int SectorCount() const { return cylinders * heads * sectors; }
  auto operator<=>(const DiskShape&) const = default;
};

}  // namespace app::disk_tools
