/*
 * Reads a disk's text into a DiskSpec: the first comma field is the path, the later ones are
 * options matched one by one, and the first unknown one ends the parse with a message; a second,
 * stricter entry point then also refuses a format without a new disk.
 */
#include "pc/disk/disk_argument.h"

#include <vector>

#include "pc/host/comma_list.h"

namespace pc {

std::optional<DiskSpec> ParseDiskWords(std::string_view text, std::string* error) {
  std::vector<std::string> fields = SplitCommaList(text);
  DiskSpec disk_spec;
  disk_spec.path = fields.front();
  if (disk_spec.path.empty()) {
    *error = "a disk needs a path";
    return std::nullopt;
  }
  // Repeated options are accepted and the last one wins, so kind=3.5,kind=5.25 leaves 5.25.
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string& option = fields[i];
    if (option == "ro") {
      disk_spec.write_protected = true;
    } else if (option == "new") {
      disk_spec.new_disk = true;
    } else if (option == "kind=3.5") {
      disk_spec.kind = DiskSpec::Kind::kInch35;
    } else if (option == "kind=5.25") {
      disk_spec.kind = DiskSpec::Kind::kInch525;
    } else if (option.rfind("format=", 0) == 0) {
      disk_spec.format = option.substr(7);
    } else if (option.rfind("faults=", 0) == 0) {
      disk_spec.faults = option.substr(7);
      if (disk_spec.faults.empty()) {
        *error = "faults= needs the file that lists the faults";
        return std::nullopt;
      }
    } else {
      *error = "unknown disk option \"" + option +
               "\" (new, ro, kind=3.5, kind=5.25, format=NAME or faults=FILE; a comma in a name is ,,)";
      return std::nullopt;
    }
  }
  return disk_spec;
}

std::optional<DiskSpec> ParseDiskSpec(std::string_view text, std::string* error) {
  std::optional<DiskSpec> disk_spec = ParseDiskWords(text, error);
  // Checked once all options are in, so format= and new may come in either order.
  if (disk_spec && !disk_spec->format.empty() && !disk_spec->new_disk) {
    *error = "format= is the form of a new disk: give it with new";
    return std::nullopt;
  }
  return disk_spec;
}

}  // namespace pc
