// A disk ready for a drive, as the opener or a host drive's back end gives it.
#pragma once
#include <memory>
#include <string>

#include "pc/disk/disk_medium.h"

namespace pc {

struct OpenedDisk {
  std::unique_ptr<DiskMedium> medium;
  bool five_inch = false;       // the kind of drive the disk belongs in
  bool host_read_only = false;  // the host file cannot be written
  std::string form;             // what the path holds, in words: "raw image", "new blank disk, raw image", ...
};

}  // namespace pc
