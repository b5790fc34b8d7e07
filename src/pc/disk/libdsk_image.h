// Image formats that LibDsk knows and this PC does not read itself: CPCEMU and extended
// DSK, LDBS, ApriDisk, CopyQM, Teledisk and QRST. A file reaches a driver only when it
// starts with that driver's signature (image_forms.h), and only in a child process:
// LibDsk's drivers trust what they read, so a damaged file can crash one, and that must
// cost the child, never the PC and the disks in it. The disk is then held in memory as any image is, and saved back
// through the same driver, in a child again.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/disk/disk_image.h"

namespace pc {

// The whole disk in a file of these bytes, read through the driver from a copy of its own.
// Nothing and the reason (the driver's own, or how it failed) when it cannot be read.
std::optional<DiskImage> ReadWithLibDsk(std::span<const uint8_t> bytes, const char* type, std::string* error);

// The bytes of an image file of the driver's format that holds the disk.
std::optional<std::vector<uint8_t>> WriteWithLibDsk(const DiskImage& disk, const char* type, std::string* error);

}  // namespace pc
