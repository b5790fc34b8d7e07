/*
 * Keeps a fixed table of diskette formats and finds a row by total bytes or by shape and data
 * rate; both searches return a pointer into the static table, or null when no row fits.
 */
#include "pc/disk/disk_layouts.h"

#include <array>

namespace pc {

namespace {

constexpr std::array<DiskLayout, 11> kLayouts = {{
    {"360K", {40, 2, 9, DataRate::k250kbps, true}, true},
    {"720K", {80, 2, 9, DataRate::k250kbps, false}, true},
    {"1.2M", {80, 2, 15, DataRate::k500kbps, true}, true},
    {"1.44M", {80, 2, 18, DataRate::k500kbps, false}, true},
    {"160K", {40, 1, 8, DataRate::k250kbps, true}, false},
    {"180K", {40, 1, 9, DataRate::k250kbps, true}, false},
    {"320K", {40, 2, 8, DataRate::k250kbps, true}, false},
    {"800K", {80, 2, 10, DataRate::k250kbps, false}, false},
    {"DMF 1.68M", {80, 2, 21, DataRate::k500kbps, false}, false},
    {"1.72M", {82, 2, 21, DataRate::k500kbps, false}, false},
    {"2.88M", {80, 2, 36, DataRate::k1000kbps, false}, false},
}};

bool DoubleDensity(DataRate rate) { return rate == DataRate::k250kbps || rate == DataRate::k300kbps; }

bool SameDensity(DataRate layout, DataRate found) {
  if (layout == DataRate::k1000kbps) return found == DataRate::k1000kbps || found == DataRate::k500kbps;
  return DoubleDensity(layout) == DoubleDensity(found) && found != DataRate::k1000kbps;
}

}  // namespace

std::span<const DiskLayout> DiskLayouts() { return kLayouts; }

const DiskLayout* LayoutOfSize(size_t bytes) {
  for (const DiskLayout& layout : kLayouts)
    if (layout.geometry.Bytes() == bytes) return &layout;
  return nullptr;
}

const DiskLayout* LayoutOfShape(int cylinders, int heads, int sectors, DataRate rate) {
  for (const DiskLayout& layout : kLayouts) {
    const RawGeometry& g = layout.geometry;
    // No two rows share these three counts, so the rate confirms a match and never chooses between
    // rows.
    if (g.cylinders == cylinders && g.heads == heads && g.sectors == sectors && SameDensity(g.rate, rate))
      return &layout;
  }
  return nullptr;
}

}  // namespace pc
