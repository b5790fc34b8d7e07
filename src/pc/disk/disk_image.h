// An in-memory diskette: per cylinder and head either nothing (unformatted) or a track
// recorded at some data rate with its sectors' address fields and data.
#pragma once
#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace pc {

// 1 Mbps is a 2.88M drive's rate: the emulated BIOS never selects it; the disk tools read at it.
enum class DataRate { k500kbps, k300kbps, k250kbps, k1000kbps };

struct DiskSector {
  // The address field, which need not match where the sector lies.
  uint8_t cylinder = 0, head = 0, number = 0, size_code = 2;
  bool readable = true;  // false when the data field could not be read at all
  bool crc_error = false;
  bool deleted = false;  // written with a deleted-data address mark
};

constexpr size_t SectorBytes(uint8_t size_code) { return size_t{128} << (size_code & 7); }

struct DiskTrack {
  DataRate rate = DataRate::k500kbps;
  bool frequency_modulation = false;  // FM (single density): a PC controller never finds it
  std::vector<DiskSector> sectors;    // in the order they pass the head
  // Every sector's data field, SectorBytes(size_code) each, back to back in the order of
  // `sectors` (an unreadable sector keeps its room): a track is one block of memory.
  std::vector<uint8_t> data;

  // Appends a sector; its data field, to be filled, is what this returns.
  std::span<uint8_t> AddSector(const DiskSector& sector);
  std::span<uint8_t> SectorData(size_t index);
  std::span<const uint8_t> SectorData(size_t index) const;

 private:
  size_t OffsetOf(size_t index) const;
};

struct TrackAddress {
  int cylinder = 0, head = 0;
  auto operator<=>(const TrackAddress&) const = default;
};

struct DiskImage {
  std::map<TrackAddress, DiskTrack> tracks;  // a missing entry is an unformatted track
  std::string comment;                        // ImageDisk's header text, kept for write-back

  const DiskTrack* Find(int cylinder, int head) const;
  DiskTrack* Find(int cylinder, int head);
  int CylinderCount() const;  // one past the highest formatted cylinder
};

}  // namespace pc
