/*
 * Maps between the flat byte order of a raw image and the tracks of a DiskImage. A geometry is
 * picked from a byte count or from the shape of a track, tracks are checked against it, and blank
 * tracks are built to be filled. The two functions that give file bytes return spans into the
 * disk's own track data, so the disk must outlive them and its track data must not be reallocated
 * meanwhile.
 */
#include "pc/disk/raw_format.h"

#include <algorithm>
#include <array>
#include <span>

#include "pc/disk/disk_medium.h"

namespace pc {

namespace {

// The data field of the sector a raw file keeps at this place, if the track has it.
std::optional<std::span<const uint8_t>> FindSector(const DiskTrack& track, int cylinder, int head, int number) {
  for (size_t i = 0; i < track.sectors.size(); ++i) {
    // Size code 2 means 512 bytes. An unreadable sector is passed over like a missing one, and of
    // several that match the first wins.
    const DiskSector& s = track.sectors[i];
    if (s.cylinder == cylinder && s.head == head && s.number == number && s.size_code == 2 && s.readable)
      return track.SectorData(i);
  }
  return std::nullopt;
}

// As the disks' labels say: 1200 KB is 1.2M, 1440 KB 1.44M.
std::string SizeLabel(size_t kilobytes) {
  if (kilobytes < 1000) return std::to_string(kilobytes) + "K";
  // 1440 gives "1." and 440 / 10 = 44, so 1.44M; 1200 gives "1.20", whose trailing zero is erased
  // below to make 1.2M.
  std::string megabytes = std::to_string(kilobytes / 1000) + "." + std::to_string(kilobytes % 1000 / 10);
  megabytes.erase(megabytes.find_last_not_of('0') + 1);
  return megabytes + "M";
}

}  // namespace

std::optional<RawGeometry> RawGeometryForSize(size_t bytes) {
  const DiskLayout* layout = LayoutOfSize(bytes);
  if (!layout) return std::nullopt;
  return layout->geometry;
}

std::string RawSizesText() {
  std::vector<size_t> sizes;
  for (const DiskLayout& layout : DiskLayouts()) sizes.push_back(layout.geometry.Bytes());
  std::sort(sizes.begin(), sizes.end());
  std::string text;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const bool last = i + 1 == sizes.size();
    const size_t bytes = sizes[i];
    text += (i == 0 ? "" : last ? " or " : ", ") + std::to_string(bytes) + (last ? " bytes" : "") + " (" +
            SizeLabel(bytes / 1024) + ")";
  }
  return text;
}

std::optional<RawGeometry> RawGeometryForTrack(int sectors, DataRate rate, bool five_inch) {
  // Only 500 kbit/s against anything else is compared, so the lower rates count as the same
  // density.
  bool high = rate == DataRate::k500kbps;
  for (const DiskLayout& layout : DiskLayouts()) {
    const RawGeometry& g = layout.geometry;
    // The kind of drive decides only for 9 sectors, a count that both 5.25-inch and 3.5-inch
    // double density disks use; for other counts five_inch is ignored.
    if (layout.copier_type && g.sectors == sectors && (g.rate == DataRate::k500kbps) == high &&
        (sectors == 9 ? g.five_inch == five_inch : true))
      return g;
  }
  return std::nullopt;
}

bool RawHoldsTrack(const DiskTrack& track, TrackAddress where, const RawGeometry& geometry) {
  if (where.cylinder >= geometry.cylinders || where.head >= geometry.heads || track.frequency_modulation ||
      static_cast<int>(track.sectors.size()) != geometry.sectors ||
      !RateReadable(track.rate, geometry.rate))
    return false;
  // Sectors are numbered from 1, hence the extra element. The count was checked above, so n
  // sectors with no number repeated and none outside 1..n must be exactly 1..n, in whatever order.
  // The range tests come before seen[s.number] to keep the index within the vector.
  std::vector<bool> seen(static_cast<size_t>(geometry.sectors) + 1, false);
  for (const DiskSector& s : track.sectors) {
    if (s.cylinder != where.cylinder || s.head != where.head || s.size_code != 2 || s.number < 1 ||
        s.number > geometry.sectors || seen[s.number])
      return false;
    seen[s.number] = true;
  }
  return true;
}

bool RawHoldsDisk(const DiskImage& disk, const RawGeometry& geometry) {
  // A disk without tracks passes, as does one that lacks some: only tracks that are present are
  // checked.
  return std::all_of(disk.tracks.begin(), disk.tracks.end(),
                     [&](const auto& entry) { return RawHoldsTrack(entry.second, entry.first, geometry); });
}

DiskTrack RawTrack(const RawGeometry& geometry, TrackAddress where) {
  DiskTrack track;
  track.rate = geometry.rate;
  track.data.reserve(static_cast<size_t>(geometry.sectors) * 512);
  for (int s = 1; s <= geometry.sectors; ++s)
    track.AddSector({static_cast<uint8_t>(where.cylinder), static_cast<uint8_t>(where.head), static_cast<uint8_t>(s)});
  return track;
}

size_t RawTrackOffset(const RawGeometry& geometry, TrackAddress where) {
  // Heads vary faster than cylinders: with 2 heads and 18 sectors, cylinder 1 head 1 is track 1 *
  // 2 + 1 = 3 and starts at byte 3 * 18 * 512 = 27648.
  return (static_cast<size_t>(where.cylinder) * geometry.heads + where.head) * geometry.sectors * 512;
}

DiskImage RawDisk(const RawGeometry& geometry) {
  DiskImage disk;
  for (int c = 0; c < geometry.cylinders; ++c)
    for (int h = 0; h < geometry.heads; ++h) disk.tracks[{c, h}] = RawTrack(geometry, {c, h});
  return disk;
}

std::vector<std::span<uint8_t>> RawFileTracks(DiskImage& disk) {
  std::vector<std::span<uint8_t>> tracks;
  for (auto& [where, track] : disk.tracks) tracks.push_back(track.data);  // the map runs in file order
  return tracks;
}

std::vector<std::span<const uint8_t>> RawFilePieces(const DiskImage& disk, const RawGeometry& geometry) {
  // Static because the returned pieces point at it after the function has ended.
  static const std::array<uint8_t, 512> kZeros{};
  std::vector<std::span<const uint8_t>> pieces;
  for (int c = 0; c < geometry.cylinders; ++c) {
    for (int h = 0; h < geometry.heads; ++h) {
      const DiskTrack* track = disk.Find(c, h);
      for (int s = 1; s <= geometry.sectors; ++s) {
        std::span<const uint8_t> data = kZeros;
        // A sector that is not found still contributes its 512 zeros, so those after it keep their
        // offsets in the file.
        if (track) data = FindSector(*track, c, h, s).value_or(data);
        // Data that start where the last piece ends extend it: nine sectors stored in order become
        // one piece of 4608 bytes. Zero sectors in a row stay separate pieces, since each starts
        // at the same address.
        if (!pieces.empty() && pieces.back().data() + pieces.back().size() == data.data())
          pieces.back() = {pieces.back().data(), pieces.back().size() + data.size()};
        else
          pieces.push_back(data);
      }
    }
  }
  return pieces;
}

}  // namespace pc
