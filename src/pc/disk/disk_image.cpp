/*
 * Keeps a track's sector data in one buffer with no stored offsets: a sector's place is the sum of
 * the sizes before it, so sectors and data must grow together, as AddSector has them do.
 */
#include "pc/disk/disk_image.h"

namespace pc {

std::span<uint8_t> DiskTrack::AddSector(const DiskSector& sector) {
  size_t offset = data.size();
  sectors.push_back(sector);
  // Growing may move the buffer, which leaves spans from earlier calls dangling: fill each one
  // before adding the next sector.
  data.resize(offset + SectorBytes(sector.size_code));
  return std::span<uint8_t>(data).subspan(offset, SectorBytes(sector.size_code));
}

size_t DiskTrack::OffsetOf(size_t index) const {
  size_t offset = 0;
  for (size_t i = 0; i < index; ++i) offset += SectorBytes(sectors[i].size_code);
  return offset;
}

std::span<uint8_t> DiskTrack::SectorData(size_t index) {
  return std::span<uint8_t>(data).subspan(OffsetOf(index), SectorBytes(sectors[index].size_code));
}

std::span<const uint8_t> DiskTrack::SectorData(size_t index) const {
  return std::span<const uint8_t>(data).subspan(OffsetOf(index), SectorBytes(sectors[index].size_code));
}

const DiskTrack* DiskImage::Find(int cylinder, int head) const {
  auto it = tracks.find({cylinder, head});
  return it == tracks.end() ? nullptr : &it->second;
}

DiskTrack* DiskImage::Find(int cylinder, int head) {
  auto it = tracks.find({cylinder, head});
  return it == tracks.end() ? nullptr : &it->second;
}

int DiskImage::CylinderCount() const {
  // Keys sort by cylinder first, so the last one holds the highest: tracks at cylinders 0 and 39
  // alone give 40.
  return tracks.empty() ? 0 : tracks.rbegin()->first.cylinder + 1;
}

}  // namespace pc
