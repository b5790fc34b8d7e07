// A FAT12/FAT16 diskette read through a sector callback: its layout, its files and
// directories, and for every sector what it belongs to. Built for disks that do not read
// cleanly and for file systems that lie: every loop, cross, bad number and unreadable
// sector becomes a note, never a crash, a hang or memory without bound.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app::disk_tools {

inline constexpr uint32_t kSectorBytes = 512;
using Sector = std::array<uint8_t, kSectorBytes>;
// The sector at a logical number (0 = cylinder 0, side 0, sector 1), or nothing when it
// cannot be read.
using SectorReader = std::function<std::optional<Sector>(uint32_t logical_sector)>;

// What the reader accepts: beyond these the rest is left unread and a note says so.
inline constexpr uint32_t kMostItems = 65536;      // files and directories together
inline constexpr int kMostDirectoryDepth = 32;     // DOS paths end at 64 characters
inline constexpr uint32_t kMostFat16Clusters = 65524;
inline constexpr size_t kMostProblems = 200;  // then one line says more were found

struct FatLayout {
  bool from_media_byte = false;  // no BPB (DOS 1.x) or none read: the geometry of its media byte
  uint8_t media = 0;
  int fat_bits = 12;
  uint32_t sectors_per_cluster = 0, reserved_sectors = 0, fat_copies = 0, sectors_per_fat = 0;
  uint32_t root_entries = 0, total_sectors = 0;
  uint32_t first_fat = 0, first_root = 0, first_data = 0;  // logical sector numbers
  uint32_t clusters = 0;                                   // numbered 2 .. clusters + 1
};

struct FatItem {
  std::string path;  // "GAMES/SETUP.EXE", 8.3 names joined by '/', in UTF-8
  bool directory = false;
  uint32_t size_bytes = 0;  // a file's size from its entry
  uint32_t sectors = 0;     // the sectors its cluster chain holds, as far as it could be followed
};

enum class SectorRole {
  kBoot,           // the boot sector and any other reserved sector
  kFat,            // a copy of the FAT (`fat_copy`)
  kRootDirectory,
  kDirectory,      // a subdirectory's clusters (`item`)
  kFile,           // a file's clusters (`item`)
  kFree,           // a cluster the FAT marks free
  kUnused,         // a cluster marked bad, or allocated but no file's, or no whole cluster
  kUnknown,        // no file system read, or a cluster whose FAT entry could not be read
  kBeyond,         // past the file system's last sector
};

// "boot", "fat", "root_directory", "directory", "file", "free", "unused", "unknown",
// "beyond": a role as a JSON report names it.
const char* SectorRoleName(SectorRole role);

struct SectorOwner {
  SectorRole role = SectorRole::kUnknown;
  uint32_t fat_copy = 0;  // kFat: 0 for the first copy
  uint32_t item = 0;      // kFile and kDirectory: an index into FatVolume::items()
};

class FatVolume {
 public:
  // Reads the boot sector, the FAT, the root directory and every subdirectory of a disk
  // of `disk_sectors` sectors; never asks `read` for a sector at or past that number.
  static FatVolume Read(const SectorReader& read, uint32_t disk_sectors);

  // False when no FAT file system was found; problems() then says why.
  bool readable() const { return readable_; }
  const FatLayout& layout() const { return layout_; }
  const std::string& label() const { return label_; }  // the root directory's, "" if none
  uint32_t file_count() const { return file_count_; }
  uint32_t directory_count() const { return directory_count_; }
  const std::vector<FatItem>& items() const { return items_; }
  // What was wrong and what could not be read, one short sentence each, in the order met.
  const std::vector<std::string>& problems() const { return problems_; }
  bool fat_copies_differ() const { return fat_copies_differ_; }

  SectorOwner OwnerOf(uint32_t logical_sector) const;
  // How many sectors of the disk that owner holds (a file's, all the free space, ...).
  uint32_t SectorsOf(const SectorOwner& owner) const;
  // "boot sector", "FAT 1", "root directory", an item's path, "free space", ...
  std::string OwnerName(const SectorOwner& owner) const;

 private:
  friend class FatVolumeReader;
  bool readable_ = false;
  uint32_t disk_sectors_ = 0;
  FatLayout layout_;
  std::string label_;
  uint32_t file_count_ = 0, directory_count_ = 0;
  std::vector<FatItem> items_;
  std::vector<std::string> problems_;
  bool fat_copies_differ_ = false;
  // Per cluster (index 0 is cluster 2): an item index, or one of the marks below.
  std::vector<uint32_t> cluster_owner_;
  static constexpr uint32_t kFreeMark = 0xFFFFFFFF, kUnusedMark = 0xFFFFFFFE, kUnknownMark = 0xFFFFFFFD;
};

// What a set of unreadable and weak sectors hurt: one entry a file, directory, FAT copy or
// area they fall in, in the order of each one's first hurt sector.
struct Damage {
  SectorOwner owner;
  std::string name;  // FatVolume::OwnerName
  uint32_t sectors = 0;  // the sectors it holds
  uint32_t unreadable = 0, weak = 0;
};
std::vector<Damage> DamageOf(const FatVolume& volume, const std::vector<uint32_t>& unreadable,
                             const std::vector<uint32_t>& weak);
// "GAMES/SETUP.EXE: 2 of 48 sectors unreadable", "FAT 1: 1 of 9 sectors unreadable, 1 weak"
std::string DamageLine(const Damage& damage);

}  // namespace app::disk_tools
