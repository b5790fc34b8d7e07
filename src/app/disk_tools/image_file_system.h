// The FAT file system of an image as `info` tells it: the volume's label, how many files
// and directories it holds, and which of them the image's bad sectors fall in.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/disk_tools/fat_volume.h"
#include "app/jobs/td_file.h"
#include "app/json_writer.h"
#include "pc/disk/disk_image.h"

namespace app::disk_tools {

struct ImageFileSystem {
  std::string label;  // "" when the root directory names none
  uint32_t files = 0, directories = 0;  // directories besides the root
  std::vector<Damage> damage;           // of the sectors `read` cannot give
};

// The file system of a disk of `disk_sectors` sectors; nothing when none is found.
std::optional<ImageFileSystem> ImageFileSystemOf(const SectorReader& read, uint32_t disk_sectors);

// The sectors of a disk image in the order of their logical numbers, tracks of `sectors`
// sectors on `sides` sides; a sector with a data error, or not there, cannot be read.
SectorReader DiskImageSectors(const pc::DiskImage& disk, int sides, int sectors);
// The sectors of the copier's image file. A track it failed to read holds what the copier
// got of it, but not which of its sectors that was, so none of them can be read.
SectorReader TdFileSectors(const jobs::TdFile& td);

// The damage as a JSON array: name, role, sectors, unreadable, weak.
void WriteFilesHurt(JsonWriter& json, const std::vector<Damage>& damage);

}  // namespace app::disk_tools
