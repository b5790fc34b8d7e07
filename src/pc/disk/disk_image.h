// An in-memory diskette: per cylinder and head either nothing (unformatted) or a track
// recorded at some data rate with its sectors' address fields and data.
#pragma once
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pc {

enum class DataRate { k500kbps, k300kbps, k250kbps };

struct DiskSector {
  // The address field, which need not match where the sector lies.
  uint8_t cylinder = 0, head = 0, number = 0, size_code = 2;
  std::vector<uint8_t> data;  // empty when the data field could not be read at all
  bool crc_error = false;
  bool deleted = false;  // written with a deleted-data address mark
};

struct DiskTrack {
  DataRate rate = DataRate::k500kbps;
  bool frequency_modulation = false;  // FM (single density): a PC controller never finds it
  std::vector<DiskSector> sectors;    // in the order they pass the head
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

constexpr size_t SectorBytes(uint8_t size_code) { return size_t{128} << (size_code & 7); }

}  // namespace pc
