/*
 * Picks the Linux floppy driver's parameter set for a kind of drive, a data rate and a place on
 * the disk. The search walks the shared table of layouts in its order, drops those that do not
 * reach the place, and takes the first one the drive has a set for, so the table's order decides
 * between layouts that would both do. Other functions turn a set back into a geometry and a failed
 * call's errno into a disk status. Nothing is kept between calls.
 */
#include "pc/disk/floppy_parameters.h"

#include <cerrno>

#include "pc/disk/disk_medium.h"

namespace pc {

namespace {

// The driver's own table (drivers/block/floppy.c): size in sectors, sectors, heads,
// tracks, stretch (1: double-step), gap, rate (0 500, 1 300, 2 250 kbps, 3 1 Mbps; 0x40
// perpendicular recording), spec1, format gap.
constexpr floppy_struct k720K = {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50, "D720"};
constexpr floppy_struct k800K = {1600, 10, 2, 80, 0, 0x25, 0x02, 0xDF, 0x2E, "D800"};
constexpr floppy_struct k1200K = {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54, "h1200"};
constexpr floppy_struct k1440K = {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C, "H1440"};
constexpr floppy_struct k1680K = {3360, 21, 2, 80, 0, 0x1C, 0x00, 0xCF, 0x0C, "H1680"};
// Shares its 21 sectors with k1680K; the 82 tracks tell the two apart (21 * 2 * 82 = 3444).
constexpr floppy_struct k1720K = {3444, 21, 2, 82, 0, 0x25, 0x00, 0xDF, 0x0C, "H1722"};
constexpr floppy_struct k2880K = {5760, 36, 2, 80, 0, 0x1B, 0x43, 0xAF, 0x54, "E2880"};

// The 40-track layouts (360K, and the 160K, 180K and 320K ones of fewer sectors or one
// side) as the driver's 360K sets: double-stepped at 300 kbps in a 1.2M drive.
floppy_struct FortyTracks(const RawGeometry& g, FloppyDriveKind kind) {
  const auto sectors = static_cast<unsigned>(g.sectors), heads = static_cast<unsigned>(g.heads);
  // For 9 sectors and 2 heads this gives 720 sectors, for 8 and 1 it gives 320.
  const unsigned size = sectors * heads * 40;
  if (kind == FloppyDriveKind::k1200K) return {size, sectors, heads, 40, 1, 0x23, 0x01, 0xDF, 0x50, "h360"};
  return {size, sectors, heads, 40, 0, 0x2A, 0x02, 0xDF, 0x50, "d360"};
}

// The densities a drive turns: 0 double, 1 high, 2 extra.
int HighestDensity(FloppyDriveKind kind) {
  switch (kind) {
    case FloppyDriveKind::k1200K:
    case FloppyDriveKind::k1440K: return 1;
    case FloppyDriveKind::k2880K: return 2;
    default: return 0;
  }
}

// 250 and 300 kbps both count as double density, since the same 40-track disk turns at either,
// depending on the drive.
int DensityOf(DataRate rate) {
  return rate == DataRate::k1000kbps ? 2 : rate == DataRate::k500kbps ? 1 : 0;
}

}  // namespace

FloppyDriveKind DriveKindOfCmos(int cmos) {
  switch (cmos) {
    case 1: return FloppyDriveKind::k360K;
    case 2: return FloppyDriveKind::k1200K;
    case 3: return FloppyDriveKind::k720K;
    case 4: return FloppyDriveKind::k1440K;
    case 5:
    case 6: return FloppyDriveKind::k2880K;
    default: return FloppyDriveKind::kNone;
  }
}

bool IsFiveInch(FloppyDriveKind kind) { return kind == FloppyDriveKind::k360K || kind == FloppyDriveKind::k1200K; }

std::string DriveKindName(FloppyDriveKind kind) {
  switch (kind) {
    case FloppyDriveKind::k360K: return "360K 5.25-inch";
    case FloppyDriveKind::k1200K: return "1.2M 5.25-inch";
    case FloppyDriveKind::k720K: return "720K 3.5-inch";
    case FloppyDriveKind::k1440K: return "1.44M 3.5-inch";
    case FloppyDriveKind::k2880K: return "2.88M 3.5-inch";
    case FloppyDriveKind::kNone: break;
  }
  return "no drive";
}

std::optional<floppy_struct> ParametersOfLayout(FloppyDriveKind kind, const DiskLayout& layout) {
  const RawGeometry& g = layout.geometry;
  // The disk must fit the drive's size and not exceed its density; a lower density passes, so a
  // 1.44M drive gets k720K too.
  if (kind == FloppyDriveKind::kNone || g.five_inch != IsFiveInch(kind) || DensityOf(g.rate) > HighestDensity(kind))
    return std::nullopt;
  if (g.five_inch) return g.rate == DataRate::k500kbps ? k1200K : FortyTracks(g, kind);
  // Heads need no comparing, as all six sets have two.
  for (const floppy_struct& known : {k720K, k800K, k1440K, k1680K, k1720K, k2880K})
    if (known.sect == unsigned(g.sectors) && known.track == unsigned(g.cylinders)) return known;
  return std::nullopt;
}

std::optional<floppy_struct> ParametersFor(FloppyDriveKind kind, DataRate rate) {
  // Cylinder 0, head 0, sector 1 lies on every usable layout, so rate and drive alone decide.
  return ParametersReaching(kind, rate, 0, 0, 1);
}

std::optional<floppy_struct> ParametersReaching(FloppyDriveKind kind, DataRate rate, int cylinder, int head,
                                                int sector) {
  for (const DiskLayout& layout : DiskLayouts()) {
    const RawGeometry& g = layout.geometry;
    // Cylinders and heads count from 0 but sectors from 1, hence the different comparisons: sector
    // 9 of a 9-sector layout passes, sector 10 does not.
    if (!RateReadable(g.rate, rate) || cylinder >= g.cylinders || head >= g.heads || sector > g.sectors) continue;
    if (std::optional<floppy_struct> parameters = ParametersOfLayout(kind, layout)) return parameters;
  }
  return std::nullopt;
}

RawGeometry GeometryOf(const floppy_struct& parameters) {
  RawGeometry geometry;
  geometry.cylinders = static_cast<int>(parameters.track);
  geometry.heads = static_cast<int>(parameters.head);
  geometry.sectors = static_cast<int>(parameters.sect);
  constexpr DataRate kRates[] = {DataRate::k500kbps, DataRate::k300kbps, DataRate::k250kbps, DataRate::k1000kbps};
  // The mask drops the perpendicular bit: 0x43 becomes 3, which is 1 Mbps.
  geometry.rate = kRates[parameters.rate & 3];
  // The 1.2M set has 80 tracks like the 3.5-inch ones, so its 15 sectors identify it.
  geometry.five_inch = parameters.track == 40 || parameters.sect == 15;
  return geometry;
}

// Takes a positive errno; callers holding a negative result negate it first.
uint8_t StatusOfDeviceError(int error) {
  switch (error) {
    case 0: return disk_status::kOk;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ETIMEDOUT: return disk_status::kTimeOut;
    case EROFS:
    case EPERM:
    case EACCES: return disk_status::kWriteProtected;
    case EIO:
    case ENODATA: return disk_status::kSectorNotFound;
    case EAGAIN: return disk_status::kAddressMarkNotFound;  // the driver's answer to a disk of another density
    default: return disk_status::kControllerFailure;
  }
}

}  // namespace pc
