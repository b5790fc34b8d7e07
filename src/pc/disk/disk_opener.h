// Turns a path into the disk a drive can hold: an image file, a blank disk to be, or a
// host floppy drive.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "pc/disk/disk_medium.h"

namespace pc {

struct OpenedDisk {
  std::unique_ptr<DiskMedium> medium;
  bool five_inch = false;       // the kind of drive the disk belongs in
  bool host_read_only = false;  // the host file has no write permission
};

// `five_inch` overrides the kind the disk suggests. Nothing and a message when the path
// holds nothing a drive could take.
std::optional<OpenedDisk> OpenDisk(const std::string& path, std::optional<bool> five_inch, std::string* error);

}  // namespace pc
