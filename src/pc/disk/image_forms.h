// The forms an image file can have, one row each: how a file of the form is known, opened
// and saved, and whether a new blank disk can be made in it. The opener, the saver and the
// jobs all ask this table, so a new form is a new row.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/disk/disk_image.h"
#include "pc/disk/host_image_file.h"
#include "pc/disk/raw_format.h"

namespace pc {

// What a file holds as it is opened: the whole disk, or a raw image's geometry with its
// tracks read from the file as the drive reaches them (`on_file`).
struct ImageContent {
  DiskImage disk{};
  std::optional<RawGeometry> geometry{};
  bool on_file = false;
};

// A file's bytes: made whole (`owned`), or pieces of the disk itself in file order.
struct ImageBytes {
  std::vector<uint8_t> owned{};
  HostImageFile::Pieces pieces{};
  HostImageFile::Pieces AsPieces() const { return pieces.empty() ? HostImageFile::Pieces{owned} : pieces; }
};

struct ImageForm {
  std::string_view name;                       // short, as a user would name it: "imd", "raw", "edsk"
  std::string_view described;                  // in words, for messages and the report
  std::array<std::string_view, 2> signatures;  // what its files begin with; none: known by size
  std::array<std::string_view, 4> extensions;  // lower case, with the dot
  const char* libdsk_type;                     // the LibDsk driver that reads and writes it, or null
  bool makes_new;                              // a new blank disk can be made in it
  bool one_geometry;                           // every track in one geometry, which formatting fixes
  // The content of an opened file of this form; nothing and why when it cannot be read.
  std::optional<ImageContent> (*open)(const ImageForm& form, HostImageFile& file, std::string* error);
  // The file's bytes for the disk (a raw image's are pieces of the disk itself, so a save
  // copies nothing); nothing and why when the form cannot hold it.
  std::optional<ImageBytes> (*save)(const ImageForm& form, const DiskImage& disk,
                                    const std::optional<RawGeometry>& geometry, std::string* why);
  // The disk's cylinders from the file's bytes alone, where that needs no driver (or null).
  std::optional<int> (*cylinders)(std::span<const uint8_t> bytes);
};

// Every form, in the order a file is matched against them.
std::span<const ImageForm> ImageForms();
// The bytes at the start of a file that tell its form.
constexpr size_t kFormSignatureBytes = 24;
// The form of a file of `size` bytes that begins with `start` (at least kFormSignatureBytes
// of it, or the whole file), or null.
const ImageForm* FormOfFile(std::span<const uint8_t> start, uint64_t size);
// ImageDisk, which holds any disk: where a disk goes that its own form cannot hold.
const ImageForm& ImageDiskForm();
// The form a new disk at `path` is made in: the one `format` names (a form's short name),
// else the one its extension names, else ImageDisk, which holds any disk. Null, and why
// with the forms there are, for a format that names no form a new disk can be made in, or
// an extension that names more than one form (.dsk) or one no new disk is made in.
const ImageForm* FormForNewDisk(const std::string& path, std::string_view format, std::string* error);
// The short names of the forms a new disk can be made in: "raw, imd, ... or qrst".
std::string NewDiskFormsText();
// The form of this short name, or null.
const ImageForm* FormNamed(std::string_view name);
// The cylinders of the disk in a whole file's bytes, where its form tells them cheaply.
std::optional<int> CylindersInFile(std::span<const uint8_t> bytes);

}  // namespace pc
