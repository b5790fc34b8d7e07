// A FAT12 diskette built byte by byte, for the file-system reader's tests and fuzz target:
// a BPB, empty FAT copies with their media byte, an empty root, and setters for the rest.
// Header-only so that the fuzz target, which links no test support, can build one too.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "app/disk_tools/fat_volume.h"

namespace fixtures {

struct FatGeometry {
  uint32_t total_sectors, sectors_per_cluster, sectors_per_fat, root_entries;
  uint8_t media;
};
inline constexpr FatGeometry k360KFat{720, 2, 2, 112, 0xFD};
inline constexpr FatGeometry k1440KFat{2880, 1, 9, 224, 0xF0};

class FatImage {
 public:
  explicit FatImage(FatGeometry geometry = k360KFat)
      : geometry_(geometry), bytes(size_t{geometry.total_sectors} * 512, 0) {
    bytes[0] = 0xEB, bytes[1] = 0x3C, bytes[2] = 0x90;
    PutWord(0x0B, 512);
    bytes[0x0D] = static_cast<uint8_t>(geometry.sectors_per_cluster);
    PutWord(0x0E, 1);
    bytes[0x10] = 2;
    PutWord(0x11, geometry.root_entries);
    PutWord(0x13, geometry.total_sectors);
    bytes[0x15] = geometry.media;
    PutWord(0x16, geometry.sectors_per_fat);
    bytes[510] = 0x55, bytes[511] = 0xAA;
    SetFat(0, 0xF00 | geometry.media);
    SetFat(1, 0xFFF);
  }

  uint32_t FirstRoot() const { return 1 + 2 * geometry_.sectors_per_fat; }
  uint32_t FirstData() const { return FirstRoot() + geometry_.root_entries * 32 / 512; }
  uint32_t ClusterSector(uint32_t cluster) const { return FirstData() + (cluster - 2) * geometry_.sectors_per_cluster; }

  void PutWord(size_t offset, uint32_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  }

  // A FAT12 entry, in both copies.
  void SetFat(uint32_t cluster, uint32_t value) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
      size_t offset = (1 + copy * geometry_.sectors_per_fat) * 512 + cluster * 3 / 2;
      uint32_t word = bytes[offset] | (bytes[offset + 1] << 8);
      word = cluster % 2 ? (word & 0x000F) | (value << 4) : (word & 0xF000) | (value & 0xFFF);
      PutWord(offset, word);
    }
  }
  // A chain through `clusters`, ended.
  void Chain(std::initializer_list<uint32_t> clusters) {
    for (auto at = clusters.begin(); at != clusters.end(); ++at)
      SetFat(*at, at + 1 == clusters.end() ? 0xFFF : *(at + 1));
  }

  // Directory entry `index` of a sector; `name` is the 11 blank-padded characters.
  void PutEntry(uint32_t sector, uint32_t index, std::string_view name, uint8_t attributes, uint32_t start,
                uint32_t size = 0) {
    size_t offset = size_t{sector} * 512 + index * 32;
    std::fill(bytes.begin() + offset, bytes.begin() + offset + 32, 0);
    std::copy(name.begin(), name.end(), bytes.begin() + offset);
    bytes[offset + 11] = attributes;
    PutWord(offset + 26, start);
    PutWord(offset + 28, size & 0xFFFF);
    PutWord(offset + 30, size >> 16);
  }

  uint32_t Sectors() const { return static_cast<uint32_t>(bytes.size() / 512); }
  app::disk_tools::SectorReader Reader() const {
    return [this](uint32_t sector) -> std::optional<app::disk_tools::Sector> {
      if (unreadable.count(sector) || size_t{sector} * 512 + 512 > bytes.size()) return std::nullopt;
      app::disk_tools::Sector out;
      std::copy_n(bytes.begin() + size_t{sector} * 512, 512, out.begin());
      return out;
    };
  }

 private:
  FatGeometry geometry_;

 public:
  std::vector<uint8_t> bytes;
  std::set<uint32_t> unreadable;
};

}  // namespace fixtures
