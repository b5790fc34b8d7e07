/*
 * Turns a disk image or a copier's file into a callback that fetches sectors by logical number,
 * and sums up the FAT volume found through such a callback. ImageFileSystemOf reads the volume,
 * then tries the sectors one by one and passes the failures to DamageOf; WriteFilesHurt puts that
 * result into JSON.
 */
#include "app/disk_tools/image_file_system.h"

#include <algorithm>

namespace app::disk_tools {

std::optional<ImageFileSystem> ImageFileSystemOf(const SectorReader& read, uint32_t disk_sectors) {
  const FatVolume volume = FatVolume::Read(read, disk_sectors);
  if (!volume.readable()) return std::nullopt;
  std::vector<uint32_t> unreadable;
  // The volume reader skips file contents, so this second pass is what finds bad sectors inside
  // files.
  for (uint32_t logical = 0; logical < disk_sectors; ++logical)
    if (!read(logical)) unreadable.push_back(logical);
  return ImageFileSystem{volume.label(), volume.file_count(), volume.directory_count(),
                         DamageOf(volume, unreadable, {})};
}

SectorReader DiskImageSectors(const pc::DiskImage& disk, int sides, int sectors) {
  const auto per_track = static_cast<uint32_t>(sectors), heads = static_cast<uint32_t>(sides);
  // The image is held by reference and must outlive the reader. With 9 sectors and 2 sides, sector
  // 30 is on track 3: cylinder 1, side 1, number 4.
  return [&disk, per_track, heads](uint32_t logical) -> std::optional<Sector> {
    const pc::DiskTrack* track =
        disk.Find(static_cast<int>(logical / per_track / heads), static_cast<int>(logical / per_track % heads));
    if (track == nullptr) return std::nullopt;
    const auto number = static_cast<uint8_t>(logical % per_track + 1);
    for (size_t i = 0; i < track->sectors.size(); ++i) {
      const pc::DiskSector& found = track->sectors[i];
      // Matched by recorded number, not position, so the order on the track is free. Size code 2
      // means 512 bytes.
      if (found.number != number || found.size_code != 2) continue;
      // The first match decides; a later sector of the same number is not tried.
      if (!found.readable || found.crc_error) return std::nullopt;
      Sector sector;
      std::copy_n(track->SectorData(i).begin(), kSectorBytes, sector.begin());
      return sector;
    }
    return std::nullopt;
  };
}

SectorReader TdFileSectors(const jobs::TdFile& td) {
  const auto per_track = static_cast<uint32_t>(td.sectors);
  return [&td, per_track](uint32_t logical) -> std::optional<Sector> {
    const int cylinder = static_cast<int>(logical / per_track / 2), side = static_cast<int>(logical / per_track % 2);
    // Both bounds are tested before the map is indexed.
    if (cylinder >= td.cylinders || static_cast<size_t>(cylinder) >= td.map[side].size() ||
        td.map[side][cylinder] != 'R')
      return std::nullopt;
    std::span<const uint8_t> data = td.TrackSectors(cylinder, side);
    const size_t at = (logical % per_track) * kSectorBytes;
    // A track with too little data gives only the sectors it holds whole.
    if (data.size() < at + kSectorBytes) return std::nullopt;
    Sector sector;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), kSectorBytes, sector.begin());
    return sector;
  };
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
