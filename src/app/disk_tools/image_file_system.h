// The FAT file system of an image as `info` tells it: the volume's label, how many files
// and directories it holds, and which of them the image's bad sectors fall in.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/disk_tools/fat_volume.h"
#include "app/json_writer.h"
#include "pc/disk/disk_image.h"

namespace app::disk_tools {

struct ImageFileSystem {
  std::string label;  // "" when the root directory names none
  uint32_t files = 0, directories = 0;  // directories besides the root
  std::vector<Damage> damage;           // of the sectors the image does not hold good
};

// The file system read from the disk's sectors in the order of their logical numbers,
// tracks of `sectors` sectors on `sides` sides; nothing when none is found. A sector with
// a data error or not there at all is an unreadable one.
std::optional<ImageFileSystem> ImageFileSystemOf(const pc::DiskImage& disk, int cylinders, int sides, int sectors);

// The damage as a JSON array: name, role, sectors, unreadable, weak.
void WriteFilesHurt(JsonWriter& json, const std::vector<Damage>& damage);

}  // namespace app::disk_tools
