// The layouts a PC diskette is known to have: the copier's four types and those it does
// not copy (DMF, 800K, 2.88M, the single-sided and 8-sector ones). A raw image's geometry
// follows from its size through this table, and the disk tools name a disk's layout by it.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "pc/disk/disk_image.h"

namespace pc {

// Every sector of a layout in order: what a raw image of it holds.
struct RawGeometry {
  int cylinders = 0, heads = 2, sectors = 0;
  DataRate rate = DataRate::k500kbps;
  bool five_inch = false;  // 360K, 1.2M and the 40-cylinder layouts are 5.25-inch formats
  size_t Bytes() const { return size_t(cylinders) * heads * sectors * 512; }
  auto operator<=>(const RawGeometry&) const = default;
};

struct DiskLayout {
  std::string_view name;  // as the disks' labels say: "1.44M", "DMF 1.68M", "160K"
  RawGeometry geometry;
  bool copier_type;       // one of the four types the copier copies
};

// Every layout, the copier's four first.
std::span<const DiskLayout> DiskLayouts();
// The layout of a raw image of this many bytes, or null.
const DiskLayout* LayoutOfSize(size_t bytes);
// The layout of a disk of this many cylinders and sides whose tracks hold `sectors` at
// `rate`, or null. Double density is one layout at 250 and 300 kbps; an ImageDisk file
// cannot tell 1 Mbps, so 36 sectors at 500 kbps are the 2.88M layout too.
const DiskLayout* LayoutOfShape(int cylinders, int heads, int sectors, DataRate rate);

}  // namespace pc
