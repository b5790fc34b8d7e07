#include "app/disk_tools/image_file_system.h"

#include <algorithm>

namespace app::disk_tools {

std::optional<ImageFileSystem> ImageFileSystemOf(const pc::DiskImage& disk, int cylinders, int sides, int sectors) {
  if (cylinders <= 0 || sides <= 0 || sectors <= 0) return std::nullopt;
  const auto per_track = static_cast<uint32_t>(sectors);
  const SectorReader read = [&](uint32_t logical) -> std::optional<Sector> {
    const pc::DiskTrack* track = disk.Find(static_cast<int>(logical / per_track / sides),
                                           static_cast<int>(logical / per_track % sides));
    if (track == nullptr) return std::nullopt;
    const uint8_t number = static_cast<uint8_t>(logical % per_track + 1);
    for (size_t i = 0; i < track->sectors.size(); ++i) {
      const pc::DiskSector& found = track->sectors[i];
      if (found.number != number || found.size_code != 2) continue;
      if (!found.readable || found.crc_error) return std::nullopt;
      Sector sector;
      std::copy_n(track->SectorData(i).begin(), kSectorBytes, sector.begin());
      return sector;
    }
    return std::nullopt;
  };
  const uint32_t count = static_cast<uint32_t>(cylinders * sides) * per_track;
  const FatVolume volume = FatVolume::Read(read, count);
  if (!volume.readable()) return std::nullopt;
  std::vector<uint32_t> unreadable;
  for (uint32_t logical = 0; logical < count; ++logical)
    if (!read(logical)) unreadable.push_back(logical);
  return ImageFileSystem{volume.label(), volume.file_count(), volume.directory_count(),
                         DamageOf(volume, unreadable, {})};
}

void WriteFilesHurt(JsonWriter& json, const std::vector<Damage>& damage) {
  json.BeginArray();
  for (const Damage& hurt : damage) {
    json.BeginObject(JsonWriter::Layout::kOneLine);
    json.Key("name").String(hurt.name).Key("role").String(SectorRoleName(hurt.owner.role));
    json.Key("sectors").Number(hurt.sectors).Key("unreadable").Number(hurt.unreadable);
    json.Key("weak").Number(hurt.weak);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace app::disk_tools
