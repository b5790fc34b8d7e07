// The image files that the copier writes (target "File", a save job): a 200-byte header,
// "TD", the disk type and the track map, then a record for each track of the whole disk.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace app::jobs {

struct TdFile {
  uint8_t type_code = 0;         // 1 1.2M, 2 1.4M, 3 360K, 4 720K
  std::string type;              // the copier's name of it: "1.4M"
  int cylinders = 0, sectors = 0;  // of the whole disk the file holds, 2 sides
  size_t record_bytes = 0;       // a track's sectors and the spare bytes after them
  std::array<std::string, 2> map;  // a character per cylinder 0 to 81 and side: ' ', 'R' or '#'
  std::span<const uint8_t> records;  // what follows the header, as far as the file goes

  // The sectors of the track's record, or an empty span when the file ends before them.
  std::span<const uint8_t> TrackSectors(int cylinder, int side) const;
};

constexpr size_t kTdHeaderBytes = 200;

// The file's header read, or nothing when the bytes are no such file.
std::optional<TdFile> ReadTdFile(std::span<const uint8_t> bytes);

}  // namespace app::jobs
