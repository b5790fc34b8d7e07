// A drive of this machine as a disk for the PC: an internal floppy drive through the
// floppy driver, or any block device of a diskette's size (a USB floppy drive, a loop
// device) by the sectors of the format its size gives. A device that cannot serve a copy
// is refused with the reason.
#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>

#include "pc/disk/opened_disk.h"

namespace pc {

// `info` is the device's stat.
std::optional<OpenedDisk> OpenHostDrive(const std::string& path, const struct stat& info, std::string* error);

}  // namespace pc
