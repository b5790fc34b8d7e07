/*
 * Translates the driver's numbers into the terms the disk code works in, and back. A drive's CMOS
 * type becomes a kind once, when the drive is opened; each request then turns that kind and its
 * data rate into a parameter set, and the set into the geometry that places its sectors. Failed
 * calls end as BIOS statuses. The functions hold no state, so the same input gives the same
 * answer.
 */
#include "pc/disk/floppy_parameters.h"

#include <cerrno>

#include "pc/disk/disk_medium.h"

namespace pc {

namespace {

// The driver's own table (drivers/block/floppy.c): size in sectors, sectors, heads,
// tracks, stretch (1: double-step), gap, rate (0 500, 1 300, 2 250 kbps), spec1, format gap.
constexpr floppy_struct k360K = {720, 9, 2, 40, 0, 0x2A, 0x02, 0xDF, 0x50, "d360"};
// The drive steps 80 tracks where the disk has 40, so cylinder 5 lies at the drive's track 10.
constexpr floppy_struct k360KIn1200K = {720, 9, 2, 40, 1, 0x23, 0x01, 0xDF, 0x50, "h360"};
constexpr floppy_struct k720K = {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50, "D720"};
constexpr floppy_struct k1200K = {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54, "h1200"};
constexpr floppy_struct k1440K = {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C, "H1440"};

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

std::optional<floppy_struct> ParametersFor(FloppyDriveKind kind, DataRate rate) {
  // Both low rates take the same set: a 250 kbps request in a 1.2M drive also gets the 300 kbps
  // one.
  bool high = rate == DataRate::k500kbps;
  switch (kind) {
    case FloppyDriveKind::k360K: return high ? std::nullopt : std::optional(k360K);
    case FloppyDriveKind::k1200K: return high ? k1200K : k360KIn1200K;
    case FloppyDriveKind::k720K: return high ? std::nullopt : std::optional(k720K);
    case FloppyDriveKind::k1440K:
    case FloppyDriveKind::k2880K: return high ? k1440K : k720K;
    case FloppyDriveKind::kNone: break;
  }
  return std::nullopt;
}

RawGeometry GeometryOf(const floppy_struct& parameters) {
  RawGeometry geometry;
  geometry.cylinders = static_cast<int>(parameters.track);
  geometry.heads = static_cast<int>(parameters.head);
  geometry.sectors = static_cast<int>(parameters.sect);
  // Just the low two bits choose the rate; higher bits are ignored.
  geometry.rate = (parameters.rate & 3) == 0 ? DataRate::k500kbps
                  : (parameters.rate & 3) == 1 ? DataRate::k300kbps
                                               : DataRate::k250kbps;
  // 360K is told by its 40 tracks and 1.2M by its 15 sectors; 720K (80 and 9) and 1.44M (80 and
  // 18) match neither.
  geometry.five_inch = parameters.track == 40 || parameters.sect == 15;
  return geometry;
}

// Takes errno positive, so callers negate a call's result first.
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
    // FloppyDeviceMedium asks the driver about a changed or protected disk before it settles for
    // this status.
    case EIO:
    case ENODATA: return disk_status::kSectorNotFound;
    case EAGAIN: return disk_status::kAddressMarkNotFound;  // the driver's answer to a disk of another density
    default: return disk_status::kControllerFailure;
  }
}

}  // namespace pc
