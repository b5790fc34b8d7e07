// Turns a path into the disk a drive can hold: an image file, a blank disk to be, or a
// host floppy drive.
#pragma once
#include <optional>
#include <string>

#include "pc/disk/disk_medium.h"
#include "pc/disk/disk_argument.h"
#include "pc/disk/disk_image.h"
#include "pc/disk/image_forms.h"
#include "pc/disk/opened_disk.h"

namespace pc {

// `five_inch` overrides the kind the disk suggests (a new disk without it is 3.5-inch).
// A new disk is a blank one at a path that must not exist; any other path must hold a disk.
// Nothing and a message when the path holds nothing a drive could take.
std::optional<OpenedDisk> OpenDisk(const DiskSpec& disk, std::optional<bool> five_inch, std::string* error);

// What a disk that is not there is told with: for a path whose folder exists and that is
// no device, the ",new" that would make a blank disk there, when `offer_new`.
std::string MissingDiskMessage(const std::string& path, bool offer_new);

// An image file read whole, as a drive would take it, without putting it in one.
struct ImageFileContent {
  const ImageForm* form = nullptr;
  DiskImage disk;
  bool five_inch = false;  // the kind of drive it belongs in
  size_t file_bytes = 0;
};
// Nothing and a message, as OpenDisk gives it, when the path holds no image file.
std::optional<ImageFileContent> ReadImageFile(const std::string& path, std::string* error);

}  // namespace pc
