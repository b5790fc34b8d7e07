/*
 * Boils an image down to one ImageSummary, by one path for a disk image a drive could hold and
 * another for a file the copier wrote. Both settle the geometry and the usual track shape first,
 * look that shape up for a type and a layout name, then walk the tracks cylinder by cylinder, side
 * 0 before side 1. That walk feeds the digest and the byte count and sorts troubled tracks into
 * lists. Last comes the search for a file system, over sectors laid out by the same geometry.
 */
#include "app/disk_tools/image_summary.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "pc/disk/disk_layouts.h"
#include "pc/host/sha256.h"
#include "pc/disk/disk_medium.h"
#include "pc/disk/raw_format.h"

namespace app::disk_tools {

namespace {

int Kbps(pc::DataRate rate) {
  switch (rate) {
    case pc::DataRate::k300kbps: return 300;
    case pc::DataRate::k250kbps: return 250;
    case pc::DataRate::k1000kbps: return 1000;
    default: return 500;
  }
}

// The first sector's size stands for the whole track, so a track of mixed sizes goes by its first
// one. A track without sectors has the shape of 0 sectors of 512 bytes.
TrackShape ShapeOf(const pc::DiskTrack& track) {
  TrackShape shape{static_cast<int>(track.sectors.size()), 512, Kbps(track.rate), track.frequency_modulation};
  if (!track.sectors.empty()) shape.sector_bytes = pc::SectorBytes(track.sectors.front().size_code);
  return shape;
}


// The name of the layout of a disk whose tracks mostly have this shape, or "".
std::string LayoutOf(const TrackShape& shape, int cylinders, int sides) {
  if (shape.single_density || shape.sector_bytes != 512) return "";
  // 300 kbps is looked up as 250: a 360K disk turning in a 1.2M drive is read at 300 kbps though
  // it was written at 250.
  const pc::DataRate rate = shape.kbps == 1000  ? pc::DataRate::k1000kbps
                            : shape.kbps == 500 ? pc::DataRate::k500kbps
                                                : pc::DataRate::k250kbps;
  const pc::DiskLayout* layout = pc::LayoutOfShape(cylinders, sides, shape.sectors, rate);
  return layout ? std::string(layout->name) : "";
}

// Sectors in the order of their numbers, as a raw image keeps them; those without data
// add nothing.
void HashTrack(const pc::DiskTrack& track, pc::Sha256& hash, uint64_t& bytes) {
  // Indices are sorted because the track is const. Sectors numbered 1, 3, 2 give the order 0, 2,
  // 1; two with the same number stay as the track holds them, which keeps the digest repeatable.
  std::vector<size_t> order(track.sectors.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return track.sectors[a].number < track.sectors[b].number; });
  for (size_t i : order) {
    // A sector with a CRC error still counts when its data is there: it is hashed here and listed
    // by NoteBadSectors as well.
    if (!track.sectors[i].readable) continue;
    hash.Add(track.SectorData(i));
    bytes += track.SectorData(i).size();
  }
}

void NoteBadSectors(const pc::DiskTrack& track, pc::TrackAddress where, std::vector<BadSector>& bad) {
  for (const pc::DiskSector& sector : track.sectors) {
    // Missing data is tested first, so a sector gets one entry at most even if its CRC flag is set
    // too.
    if (!sector.readable) bad.push_back({where, sector.number, pc::disk_status::kAddressMarkNotFound});
    else if (sector.crc_error) bad.push_back({where, sector.number, pc::disk_status::kCrcError});
  }
}

TrackShape MostCommonShape(const pc::DiskImage& disk) {
  std::map<TrackShape, int> counts;
  for (const auto& [where, track] : disk.tracks) ++counts[ShapeOf(track)];
  // With no tracks at all the shape has 0 sectors, which SummariseDisk tests before it looks for a
  // file system and InfoText shows as "none formatted".
  if (counts.empty()) return TrackShape{0};
  // On a tie max_element keeps the first, and the map is ordered by sector count before the other
  // members: 40 tracks of 9 sectors against 40 of 18 give 9.
  return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

}  // namespace

std::string TypeOf(const TrackShape& shape, bool five_inch) {
  if (shape.single_density || shape.sector_bytes != 512) return "";
  const pc::DataRate rate = shape.kbps == 500 ? pc::DataRate::k500kbps : pc::DataRate::k250kbps;
  std::optional<pc::RawGeometry> geometry = pc::RawGeometryForTrack(shape.sectors, rate, five_inch);
  if (!geometry) return "";
  // Nine sectors fit two formats, so the cylinders of the geometry found for this drive size
  // decide between them.
  if (geometry->sectors == 9) return geometry->cylinders == 40 ? "360K" : "720K";
  return geometry->sectors == 15 ? "1.2M" : "1.4M";
}

ImageSummary SummariseDisk(const std::string& path, const pc::ImageFileContent& image) {
  const pc::DiskImage& disk = image.disk;
  ImageSummary summary;
  summary.path = path;
  summary.form = image.form->described;
  summary.form_name = image.form->name;
  summary.kind = image.five_inch ? "5.25-inch" : "3.5-inch";
  summary.cylinders = disk.CylinderCount();
  // The highest head in use sets the sides. Without tracks it stays 0, the walk below does nothing
  // and the digest is that of no data.
  for (const auto& [where, track] : disk.tracks) summary.sides = std::max(summary.sides, where.head + 1);
  summary.shape = MostCommonShape(disk);
  summary.type = TypeOf(summary.shape, image.five_inch);
  summary.layout = LayoutOf(summary.shape, summary.cylinders, summary.sides);
  summary.file_bytes = image.file_bytes;
  pc::Sha256 hash;
  // The order of these loops is part of the digest; SummariseTdFile must walk the same way for the
  // two to agree on one disk.
  for (int cylinder = 0; cylinder < summary.cylinders; ++cylinder) {
    for (int head = 0; head < summary.sides; ++head) {
      const pc::DiskTrack* track = disk.Find(cylinder, head);
      if (track == nullptr) {
        summary.unformatted.push_back({cylinder, head});
        continue;
      }
      if (ShapeOf(*track) != summary.shape) summary.differing.push_back({{cylinder, head}, ShapeOf(*track)});
      NoteBadSectors(*track, {cylinder, head}, summary.bad_sectors);
      HashTrack(*track, hash, summary.data_bytes);
    }
  }
  summary.sha256 = hash.HexDigest();
  if (!summary.shape.single_density && summary.shape.sector_bytes == kSectorBytes && summary.shape.sectors > 0) {
    // The sector count the geometry implies, unformatted tracks included: 80 cylinders, 2 sides
    // and 18 sectors give 2880.
    const auto count = static_cast<uint32_t>(summary.cylinders * summary.sides * summary.shape.sectors);
    summary.file_system = ImageFileSystemOf(DiskImageSectors(disk, summary.sides, summary.shape.sectors), count);
  }
  return summary;
}

ImageSummary SummariseTdFile(const std::string& path, const TdFile& td, uint64_t file_bytes) {
  ImageSummary summary;
  summary.path = path;
  summary.form = "Trackdup image file (TD)";
  summary.form_name = "td";
  summary.type = td.type;
  summary.kind = td.type == "1.2M" || td.type == "360K" ? "5.25-inch" : "3.5-inch";
  summary.cylinders = td.cylinders;
  summary.sides = 2;
  // The two high-density types run at 500 kbps, the others at 250; LayoutOf needs the rate beside
  // the sector count.
  summary.shape = {td.sectors, 512, td.type == "1.2M" || td.type == "1.4M" ? 500 : 250, false};
  summary.layout = LayoutOf(summary.shape, summary.cylinders, summary.sides);
  summary.file_bytes = file_bytes;
  pc::Sha256 hash;
  for (int cylinder = 0; cylinder < td.cylinders; ++cylinder) {
    for (int side = 0; side < 2; ++side) {
      const char mark = td.map[side][cylinder];
      // A failed track is noted and then goes on: what data it has is still hashed, and if it has
      // none it is listed in `missing` too.
      if (mark == '#') summary.failed_tracks.push_back({cylinder, side});
      std::span<const uint8_t> sectors = td.TrackSectors(cylinder, side);
      // A track never copied has no data; one read that the file does not hold is lost.
      if (mark == ' ' || sectors.empty()) {
        (mark == ' ' ? summary.not_copied : summary.missing).push_back({cylinder, side});
        continue;
      }
      hash.Add(sectors);
      summary.data_bytes += sectors.size();
    }
  }
  summary.sha256 = hash.HexDigest();
  summary.file_system = ImageFileSystemOf(TdFileSectors(td), static_cast<uint32_t>(td.cylinders * 2 * td.sectors));
  // Having `td` set is what makes the output code show the header and track map in place of bad
  // sectors.
  summary.td = td;
  return summary;
}

}  // namespace app::disk_tools
