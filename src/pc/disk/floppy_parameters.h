// The Linux floppy driver's terms for the PC's drives and formats: the drive kinds it
// reports, the parameter sets (FDSETPRM) of the layouts each kind reads, and its error
// numbers as BIOS statuses.
#pragma once
#include <linux/fd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "pc/disk/disk_layouts.h"
#include "pc/disk/raw_format.h"

namespace pc {

enum class FloppyDriveKind { kNone, k360K, k1200K, k720K, k1440K, k2880K };

// FDGETDRVPRM's CMOS type of the drive.
FloppyDriveKind DriveKindOfCmos(int cmos);
bool IsFiveInch(FloppyDriveKind kind);
std::string DriveKindName(FloppyDriveKind kind);  // "1.2M 5.25-inch"

// The parameter set, size included, of a layout in a drive of this kind: 360K in a 1.2M
// drive is double-stepped at 300 kbps. Nothing when the drive cannot hold the layout.
std::optional<floppy_struct> ParametersOfLayout(FloppyDriveKind kind, const DiskLayout& layout);
// The parameter set that a request at `rate` reads and writes with in a drive of this kind:
// the copier's type at that density. Nothing when the drive cannot turn that rate.
std::optional<floppy_struct> ParametersFor(FloppyDriveKind kind, DataRate rate);
// The parameter set of the first layout (the copier's types first, then the narrowest) at
// `rate` whose tracks reach this cylinder, side and sector: the driver refuses a sector past
// its parameters' before the controller looks for it.
std::optional<floppy_struct> ParametersReaching(FloppyDriveKind kind, DataRate rate, int cylinder, int head,
                                                int sector);
// Cylinders, heads and sectors of a parameter set, for the offsets of its sectors.
RawGeometry GeometryOf(const floppy_struct& parameters);

// A failed call's error number as the BIOS status of the request: no disk is 80h, a disk
// that takes no writing 03h, a sector the driver could not transfer 04h, a track of another
// density 02h.
uint8_t StatusOfDeviceError(int error);

}  // namespace pc
