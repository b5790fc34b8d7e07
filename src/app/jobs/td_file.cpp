/*
 * Reads a disk image already in memory: ReadTdFile checks the header and takes the sizes from
 * kTypes, and TrackSectors uses them to find a track.
 */
#include "app/jobs/td_file.h"

namespace app::jobs {

namespace {

struct TdType {
  const char* name;
  int cylinders, sectors;
  size_t record_bytes;
};
// By type code, from 1.
constexpr TdType kTypes[] = {{"1.2M", 80, 15, 7700}, {"1.4M", 80, 18, 9230}, {"360K", 40, 9, 4615}, {"720K", 80, 9, 4615}};

constexpr size_t kMapOffset = 3;
constexpr int kMapCylinders = 82;

}  // namespace

std::span<const uint8_t> TdFile::TrackSectors(int cylinder, int side) const {
  const size_t offset = (static_cast<size_t>(cylinder) * 2 + side) * record_bytes;
  const size_t bytes = static_cast<size_t>(sectors) * 512;
  // Only the sectors must be there, not the spare bytes: a 1.4M track needs 9216 of its record's
  // 9230.
  if (offset + bytes > records.size()) return {};
  return records.subspan(offset, bytes);
}

std::optional<TdFile> ReadTdFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kTdHeaderBytes || bytes[0] != 'T' || bytes[1] != 'D' || bytes[2] < 1 || bytes[2] > 4)
    return std::nullopt;
  const TdType& type = kTypes[bytes[2] - 1];
  // The records are a view into the caller's bytes, which must outlive the TdFile.
  TdFile file{bytes[2], type.name, type.cylinders, type.sectors, type.record_bytes, {}, bytes.subspan(kTdHeaderBytes)};
  // The last map byte read is 3 + 2 * 81 + 1 = 166, inside the 200 checked above.
  for (int cylinder = 0; cylinder < kMapCylinders; ++cylinder)
    for (int side = 0; side < 2; ++side) file.map[side] += static_cast<char>(bytes[kMapOffset + 2 * cylinder + side]);
  return file;
}

}  // namespace app::jobs
