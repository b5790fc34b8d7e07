/*
 * Opens a device node as a disk by one of two routes, chosen by the device's major number. The
 * floppy route asks the drive itself for its kind and accepts an empty drive; the block route
 * needs a disk present, because the byte count alone decides the geometry. Both return the medium
 * with its write protection and a description, or nothing with the reason in *error.
 */
#include "pc/disk/host_drive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "pc/disk/block_device_medium.h"
#include "pc/disk/floppy_device_medium.h"
#include "pc/disk/linux_device.h"
#include "pc/host/printable.h"

namespace pc {

namespace {

constexpr unsigned kFloppyMajor = 2;

std::string FormatName(const RawGeometry& geometry) {
  // 40 cylinders x 2 sides x 9 sectors x 512 bytes gives 368,640. Any size without a case is
  // called 1.44M, so a size newly accepted by RawGeometryForSize needs one here.
  switch (geometry.Bytes()) {
    case 368'640: return "360K";
    case 737'280: return "720K";
    case 1'228'800: return "1.2M";
    default: return "1.44M";
  }
}

std::optional<OpenedDisk> OpenFloppyDrive(const std::string& path, std::string* error) {
  auto opener = [path](int flags, int* failure) -> std::unique_ptr<DeviceCalls> {
    return LinuxDevice::Open(path, flags, failure);
  };
  std::unique_ptr<FloppyDeviceMedium> medium = FloppyDeviceMedium::Open(path, opener, error);
  if (!medium) return std::nullopt;
  // A driver that hung already serves no run.
  if (!medium->gone_reason().empty()) {
    *error = medium->gone_reason();
    return std::nullopt;
  }
  std::string form = DriveKindName(medium->kind()) + " floppy drive";
  if (medium->empty()) form += ", no disk in it yet";
  // Taken before the return, whose first initializer moves `medium` away and leaves it null.
  bool five_inch = IsFiveInch(medium->kind());
  bool write_protected = medium->write_protected();
  return OpenedDisk{std::move(medium), five_inch, write_protected, form};
}

std::optional<OpenedDisk> OpenBlockDevice(const std::string& path, std::string* error) {
  int failure = 0;
  bool read_only = false;
  std::unique_ptr<LinuxDevice> device = LinuxDevice::Open(path, O_RDWR, &failure);
  // Errors are negative errno values. Only a refusal to write earns a second, read-only attempt.
  if (!device && (failure == -EROFS || failure == -EACCES)) {
    device = LinuxDevice::Open(path, O_RDONLY, &failure);
    read_only = device != nullptr;
  }
  if (!device) {
    *error = Quoted(path) + ": " + (failure == -ENOMEDIUM ? std::string("no disk in the drive") : std::strerror(-failure));
    return std::nullopt;
  }
  uint64_t bytes = 0;
  if (int result = device->Control(BLKGETSIZE64, &bytes); result != 0) {
    *error = Quoted(path) + ": the size of the device is not known: " + std::strerror(-result);
    return std::nullopt;
  }
  std::optional<RawGeometry> geometry = RawGeometryForSize(bytes);
  if (!geometry) {
    *error = Quoted(path) + ": " + std::to_string(bytes) +
             " bytes is not the size of a 360K, 720K, 1.2M or 1.44M diskette (a block device is read as one of them)";
    return std::nullopt;
  }
  int device_read_only = 0;
  // A device may open for writing and still be flagged read-only; if this query fails, the open's
  // result stands.
  if (device->Control(BLKROGET, &device_read_only) == 0 && device_read_only) read_only = true;
  std::string form = "block device holding a " + FormatName(*geometry) + " diskette";
  return OpenedDisk{std::make_unique<BlockDeviceMedium>(path, std::move(device), *geometry), geometry->five_inch,
                    read_only, form};
}

}  // namespace

std::optional<OpenedDisk> OpenHostDrive(const std::string& path, const struct stat& info, std::string* error) {
  // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
  if (major(info.st_rdev) == kFloppyMajor) return OpenFloppyDrive(path, error);
  return OpenBlockDevice(path, error);
}

}  // namespace pc
