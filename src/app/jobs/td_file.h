// The image files that the copier writes (target "File", a save job): the header the
// copier's contract lays out, then a record for each track of the whole disk.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/copier_contract.h"

namespace app::jobs {

struct TdFile {
  uint8_t type_code = 0;         // the contract's code of the type
  std::string type;              // the copier's name of it: "1.4M"
  int cylinders = 0, sectors = 0;  // of the whole disk the file holds, 2 sides
  size_t record_bytes = 0;       // a track's sectors and the spare bytes after them
  std::array<std::string, 2> map;  // a character per cylinder 0 to 81 and side: ' ', 'R' or '#'
  std::span<const uint8_t> records;  // what follows the header, as far as the file goes

  // The sectors of the track's record, or an empty span when the file ends before them.
  std::span<const uint8_t> TrackSectors(int cylinder, int side) const;
};

// The file's header read, or nothing when the bytes are no such file.
std::optional<TdFile> ReadTdFile(std::span<const uint8_t> bytes);

}  // namespace app::jobs
