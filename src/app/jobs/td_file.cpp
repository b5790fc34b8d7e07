#include "app/jobs/td_file.h"

#include "shell/copier_contract.h"

namespace app::jobs {

using namespace copier_contract;

std::span<const uint8_t> TdFile::TrackSectors(int cylinder, int side) const {
  const size_t offset = (static_cast<size_t>(cylinder) * 2 + side) * record_bytes;
  const size_t bytes = static_cast<size_t>(sectors) * 512;
  // Only the sectors must be there, not the spare bytes: a 1.4M track needs 9216 of its record's
  // 9230.
  if (offset + bytes > records.size()) return {};
  return records.subspan(offset, bytes);
}

std::optional<TdFile> ReadTdFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kTdHeaderBytes || bytes[0] != kTdMagic[0] || bytes[1] != kTdMagic[1]) return std::nullopt;
  const uint8_t code = bytes[kTdTypeOffset];
  for (const DiskTypeFacts& type : kDiskTypes) {
    if (type.code != code) continue;
    TdFile file{code, std::string(type.name), type.last_cylinder + 1, type.sectors, type.record_size, {},
                bytes.subspan(kTdHeaderBytes)};
    for (int cylinder = 0; cylinder < kTdMapCylinders; ++cylinder)
      for (int side = 0; side < 2; ++side)
        file.map[side] += static_cast<char>(bytes[kTdMapOffset + 2 * cylinder + side]);
    return file;
  }
  return std::nullopt;
}

}  // namespace app::jobs
