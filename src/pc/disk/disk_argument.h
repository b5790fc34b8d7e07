// A disk as a text names it: PATH[,new][,ro][,kind=3.5|5.25][,format=NAME][,faults=FILE],
// for the drives' lines and the script's `disk`.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pc {

struct DiskSpec {
  enum class Kind { kFromDisk, kInch35, kInch525 };
  std::string path;
  bool new_disk = false;  // a blank disk to be made at a path that holds nothing yet
  bool write_protected = false;
  Kind kind = Kind::kFromDisk;
  std::string format{};  // the form a new disk is made in, by its short name; empty: as its extension says
  std::string faults{};  // a file of the faults the disk reads with (disk_faults.h); empty: none
};
// The path and the options of a DISK text, whatever they say together; nothing and a
// message in *error when the text is malformed.
std::optional<DiskSpec> ParseDiskWords(std::string_view text, std::string* error);
// A drive's DISK: ParseDiskWords, and format= only for a new disk.
std::optional<DiskSpec> ParseDiskSpec(std::string_view text, std::string* error);

}  // namespace pc
