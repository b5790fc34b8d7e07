/*
 * Reads a FAT12 or FAT16 volume through a sector callback and tells which area, file or directory
 * a sector belongs to. FatVolume::Read hands an empty volume to FatVolumeReader, which settles the
 * layout, loads the FAT, marks the clusters and then walks the directories breadth first, claiming
 * chains in cluster_owner_. OwnerOf and SectorsOf later answer from that table and the layout.
 * DamageOf groups bad sectors by those owners, and DamageLine words one group. The steps in
 * FatVolumeReader::Run build on each other, so their order must stay.
 */
#include "app/disk_tools/fat_volume.h"

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>

#include "pc_common/cp437.h"

namespace app::disk_tools {

namespace {

constexpr uint32_t kEntryBytes = 32, kEntriesPerSector = kSectorBytes / kEntryBytes;
// Up to 4084 clusters mean 12-bit entries, more mean 16-bit ones. The highest cluster number of a
// FAT12 volume is thus 4085 (FF5h), below the bad mark FF7h, so a valid link is never mistaken for
// a mark.
constexpr uint32_t kMostFat12Clusters = 4084;
constexpr uint8_t kDeleted = 0xE5, kAttributeVolume = 0x08, kAttributeDirectory = 0x10;
constexpr uint8_t kLongNameAttributes = 0x0F;

// Little-endian, put together byte by byte, so neither the host's byte order nor the alignment of
// `bytes` matters: 00h 02h gives 512.
uint32_t Word(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }
uint32_t Dword(const uint8_t* bytes) { return Word(bytes) | (Word(bytes + 2) << 16); }

// The geometries DOS 1.x knew by the FAT's first byte alone, its disks carrying no BPB,
// and those DOS gave the diskettes of later drives, for a disk whose boot sector is lost:
// a media byte two of them share stands for the one of the disk's size, if either.
struct MediaGeometry {
  uint8_t media;
  uint32_t total_sectors, sectors_per_cluster, sectors_per_fat, root_entries;
};
constexpr MediaGeometry kMediaGeometries[] = {
    {0xFE, 320, 1, 1, 64},   // 160K: 40 cylinders, one side, 8 sectors
    {0xFC, 360, 1, 2, 64},   // 180K: 40 cylinders, one side, 9 sectors
    {0xFF, 640, 2, 1, 112},  // 320K: 40 cylinders, two sides, 8 sectors
    {0xFD, 720, 2, 2, 112},  // 360K: 40 cylinders, two sides, 9 sectors
    {0xF9, 1440, 2, 3, 112},  // 720K
    {0xF9, 2400, 1, 7, 224},  // 1.2M
    {0xF0, 2880, 1, 9, 224},  // 1.44M
    {0xF0, 5760, 2, 9, 240},  // 2.88M
};

// Blank-padded CP437 bytes as UTF-8 without the padding; a slash, which no DOS name holds,
// would read as a folder, so it shows as '_'.
std::string DosText(const uint8_t* bytes, size_t size) {
  while (size > 0 && bytes[size - 1] == ' ') --size;
  std::string text;
  for (size_t i = 0; i < size; ++i) text += bytes[i] == '/' ? std::string_view("_") : pc::Cp437ToUtf8(bytes[i]);
  return text;
}

// Name and extension are trimmed apart, so "README  TXT" gives "README.TXT" and a blank extension
// leaves no dot. The name is copied first because its leading byte may have to change while the
// entry is const.
std::string EightThreeName(const uint8_t* entry) {
  uint8_t name[8];
  std::copy(entry, entry + 8, name);
  if (name[0] == 0x05) name[0] = kDeleted;  // a name whose first character really is E5h
  std::string text = DosText(name, 8);
  std::string extension = DosText(entry + 8, 3);
  return extension.empty() ? text : text + "." + extension;
}

// The layout a BPB gives, or the reason it is not one the reader takes.
std::optional<std::string> LayoutFromBpb(const Sector& boot, FatLayout& layout) {
  uint32_t bytes_per_sector = Word(&boot[0x0B]);
  if (bytes_per_sector != kSectorBytes)
    return "the boot sector gives " + std::to_string(bytes_per_sector) + " bytes a sector; only 512 are read";
  layout.sectors_per_cluster = boot[0x0D];
  uint32_t per_cluster = layout.sectors_per_cluster;
  // A power of two shares no bit with the number below it: 4 & 3 is 0, but 6 & 5 is 4. Zero needs
  // its own test, as it would pass this one and later be a divisor.
  if (per_cluster == 0 || (per_cluster & (per_cluster - 1)) != 0)
    return "the boot sector gives " + std::to_string(per_cluster) + " sectors a cluster";
  layout.reserved_sectors = Word(&boot[0x0E]);
  layout.fat_copies = boot[0x10];
  layout.root_entries = Word(&boot[0x11]);
  // The 16-bit count is zero when the volume is too large for it; the 32-bit count at 20h then
  // holds the size.
  layout.total_sectors = Word(&boot[0x13]) != 0 ? Word(&boot[0x13]) : Dword(&boot[0x20]);
  layout.media = boot[0x15];
  layout.sectors_per_fat = Word(&boot[0x16]);
  // These three counts must not be zero: OwnerOf divides by sectors_per_fat, and ReadFat needs at
  // least one copy to read.
  if (layout.reserved_sectors == 0) return std::string("the boot sector reserves no sector for itself");
  if (layout.fat_copies == 0 || layout.sectors_per_fat == 0) return std::string("the boot sector gives no FAT");
  if (layout.root_entries == 0) return std::string("the boot sector gives no root directory");
  return std::nullopt;
}

bool LayoutFromMediaByte(const std::optional<Sector>& first_fat_sector, uint32_t disk_sectors, FatLayout& layout) {
  if (!first_fat_sector) return false;
  const Sector& fat = *first_fat_sector;
  // The one geometry of the media byte, else the one of them of the disk's size.
  const MediaGeometry* found = nullptr;
  // Counts the rows that share the media byte. The first match is held until a row of the disk's
  // own size replaces it.
  int with_media = 0;
  for (const MediaGeometry& geometry : kMediaGeometries) {
    if (fat[0] != geometry.media || fat[1] != 0xFF || fat[2] != 0xFF) continue;
    ++with_media;
    if (!found || geometry.total_sectors == disk_sectors) found = &geometry;
  }
  // A media byte with a single row is taken whatever the disk's size, but a shared one needs an
  // exact size. F9h gives the 1.2M row on 2400 sectors and nothing on 2000.
  if (!found || (with_media > 1 && found->total_sectors != disk_sectors)) return false;
  layout = FatLayout{};
  layout.from_media_byte = true;
  layout.media = found->media;
  layout.sectors_per_cluster = found->sectors_per_cluster;
  layout.reserved_sectors = 1;
  layout.fat_copies = 2;
  layout.sectors_per_fat = found->sectors_per_fat;
  layout.root_entries = found->root_entries;
  layout.total_sectors = found->total_sectors;
  return true;
}

// The bytes of the FAT that map the clusters, the two reserved entries first.
uint32_t FatBytesUsed(const FatLayout& layout) { return ((layout.clusters + 2) * layout.fat_bits + 7) / 8; }

// The areas' places, the cluster count and the FAT's width; or why they cannot be.
std::optional<std::string> PlaceAreas(FatLayout& layout, uint32_t disk_sectors) {
  // Rounded up to whole sectors. With the 360K row, 112 entries fill 7 sectors, the root starts at
  // 1 + 2 * 2 = 5, data at 12, and (720 - 12) / 2 gives 354 clusters.
  uint64_t root_sectors = (uint64_t{layout.root_entries} * kEntryBytes + kSectorBytes - 1) / kSectorBytes;
  uint64_t first_root = layout.reserved_sectors + uint64_t{layout.fat_copies} * layout.sectors_per_fat;
  uint64_t first_data = first_root + root_sectors;
  // The smaller of the claimed and the real size counts here, so the FAT and the root directory
  // lie on the disk even when the file system claims too much. At least one sector must follow
  // them.
  if (first_data >= std::min(layout.total_sectors, disk_sectors))
    return "the FAT and root directory (" + std::to_string(first_data) + " sectors) do not fit in the " +
           std::to_string(std::min(layout.total_sectors, disk_sectors)) + " sectors of the disk";
  layout.first_fat = layout.reserved_sectors;
  layout.first_root = static_cast<uint32_t>(first_root);
  layout.first_data = static_cast<uint32_t>(first_data);
  // The claimed size is used here, so clusters past the end of a short disk still have numbers and
  // owners.
  layout.clusters = (layout.total_sectors - layout.first_data) / layout.sectors_per_cluster;
  // This test has to come before FatBytesUsed, whose 32-bit product could wrap for a huge cluster
  // count.
  if (layout.clusters > kMostFat16Clusters)
    return std::to_string(layout.clusters) + " clusters are too many for FAT16";
  layout.fat_bits = layout.clusters <= kMostFat12Clusters ? 12 : 16;
  // Keeps the entry of the last cluster inside one FAT copy; otherwise ReadFat would run on into
  // the sectors of the next copy. For 354 clusters, 356 entries of 12 bits take 534 bytes, which
  // fit in 2 sectors.
  if (FatBytesUsed(layout) > uint64_t{layout.sectors_per_fat} * kSectorBytes)
    return "a FAT of " + std::to_string(layout.sectors_per_fat) + " sectors cannot map " +
           std::to_string(layout.clusters) + " clusters";
  return std::nullopt;
}

}  // namespace

// One reading of a volume: the FAT in memory, the directories still to read.
class FatVolumeReader {
 public:
  FatVolumeReader(FatVolume& volume, const SectorReader& read) : volume_(volume), read_(read) {}

  void Run() {
    if (!ReadLayout()) return;
    // Set as soon as the layout stands. FAT or directory sectors that fail after this only add
    // notes.
    volume_.readable_ = true;
    ReadFat();
    MarkClusters();
    ReadRootDirectory();
    while (!pending_.empty()) {
      // Taken out of the queue before it is read, because reading it can append its own
      // subdirectories to the same queue.
      Pending directory = std::move(pending_.front());
      pending_.pop_front();
      ReadSubdirectory(directory);
    }
  }

 private:
  // A directory whose entry has been met but whose contents have not been read. Its clusters were
  // claimed at that moment, so the queued lists together never hold a cluster twice.
  struct Pending {
    uint32_t item;
    int depth;
    std::vector<uint32_t> clusters;
  };

  FatVolume& volume_;
  const SectorReader& read_;
  // Bound through volume_, which must stay declared above it, since members are initialised in the
  // order of their declaration.
  FatLayout& layout_ = volume_.layout_;
  std::vector<uint8_t> fat_;
  std::vector<bool> fat_sector_known_;
  std::deque<Pending> pending_;
  bool label_seen_ = false, items_full_ = false;

  std::optional<Sector> Get(uint32_t logical_sector) {
    // The callback is not asked past the disk's end, which clusters of an overclaimed file system
    // can reach; such a sector counts as unreadable.
    if (logical_sector >= volume_.disk_sectors_) return std::nullopt;
    return read_(logical_sector);
  }
  void Note(std::string text) {
    std::vector<std::string>& problems = volume_.problems_;
    // The list stops at 201 lines: the 201st is the closing remark, and with it the size passes
    // both tests.
    if (problems.size() < kMostProblems) problems.push_back(std::move(text));
    else if (problems.size() == kMostProblems) problems.push_back("more problems were found than are told");
  }

  bool ReadLayout() {
    std::optional<Sector> boot = Get(0);
    std::optional<std::string> problem =
        boot ? LayoutFromBpb(*boot, layout_) : std::optional<std::string>("the boot sector cannot be read");
    // A DOS 1.x boot sector holds code where a BPB gives its sector size.
    uint32_t sector_size = boot ? Word(&(*boot)[0x0B]) : 0;
    // Only a power of two from 128 to 4096 is taken as a real sector size. A BPB giving 1024 is
    // therefore refused with its own reason, and the media byte is not tried. An unreadable boot
    // sector gives 0 and so does lead to the media byte.
    bool has_bpb = sector_size >= 128 && sector_size <= 4096 && (sector_size & (sector_size - 1)) == 0;
    // Sector 1 is where the FAT starts in the table's geometries, which reserve one sector.
    if (problem && !has_bpb && LayoutFromMediaByte(Get(1), volume_.disk_sectors_, layout_)) {
      if (!boot) Note("the boot sector cannot be read: the layout is the media byte's");
      problem.reset();
    }
    if (!problem) problem = PlaceAreas(layout_, volume_.disk_sectors_);
    if (problem) {
      Note(*problem);
      return false;
    }
    if (layout_.total_sectors > volume_.disk_sectors_)
      Note("the file system claims " + std::to_string(layout_.total_sectors) + " sectors; the disk has " +
           std::to_string(volume_.disk_sectors_));
    return true;
  }

  // Each FAT sector from the first copy that reads; the copies are compared where they read.
  void ReadFat() {
    uint32_t sectors = (FatBytesUsed(layout_) + kSectorBytes - 1) / kSectorBytes;
    // Sectors that read in no copy stay zero, which would look like free clusters;
    // fat_sector_known_ is what tells the two apart, so Entry must ask it first.
    fat_.assign(size_t{sectors} * kSectorBytes, 0);
    fat_sector_known_.assign(sectors, false);
    std::vector<uint32_t> unreadable(layout_.fat_copies, 0);
    uint32_t differing = 0, lost = 0;
    for (uint32_t index = 0; index < sectors; ++index) {
      bool differs = false;
      for (uint32_t copy = 0; copy < layout_.fat_copies; ++copy) {
        std::optional<Sector> sector = Get(layout_.first_fat + copy * layout_.sectors_per_fat + index);
        if (!sector) {
          ++unreadable[copy];
          continue;
        }
        auto place = fat_.begin() + size_t{index} * kSectorBytes;
        // The choice is made sector by sector, not copy by copy: sector 0 may come from the first
        // FAT and sector 1 from the second. Later copies are compared with the one kept.
        if (!fat_sector_known_[index]) {
          std::copy(sector->begin(), sector->end(), place);
          fat_sector_known_[index] = true;
        } else if (!std::equal(sector->begin(), sector->end(), place)) {
          differs = true;
        }
      }
      // Adds one for a sector number however many copies disagree on it.
      differing += differs;
      lost += !fat_sector_known_[index];
    }
    for (uint32_t copy = 0; copy < layout_.fat_copies; ++copy)
      if (unreadable[copy] > 0)
        Note("FAT " + std::to_string(copy + 1) + ": " + std::to_string(unreadable[copy]) + " of " +
             std::to_string(sectors) + " sectors cannot be read");
    if (differing > 0) {
      volume_.fat_copies_differ_ = true;
      Note("the FAT copies differ in " + std::to_string(differing) + " sectors; the first that reads is used");
    }
    if (lost > 0) Note(std::to_string(lost) + " FAT sectors read in no copy: the clusters they map are unknown");
  }

  // The raw FAT entry of a cluster, or nothing if a byte of it was lost. The cluster must be no
  // higher than LastCluster(), as the offset is not checked here.
  std::optional<uint32_t> Entry(uint32_t cluster) const {
    uint32_t offset = layout_.fat_bits == 12 ? cluster * 3 / 2 : cluster * 2;
    // A 12-bit entry can straddle two sectors: cluster 341 starts at byte 511, so both sectors
    // must be known.
    if (!fat_sector_known_[offset / kSectorBytes] || !fat_sector_known_[(offset + 1) / kSectorBytes])
      return std::nullopt;
    uint32_t word = Word(&fat_[offset]);
    if (layout_.fat_bits == 16) return word;
    // Two 12-bit entries share three bytes. Cluster 4 takes the low 12 bits of the word at byte 6,
    // cluster 5 the high 12 bits of the word at byte 7.
    return cluster % 2 != 0 ? word >> 4 : word & 0xFFF;
  }
  uint32_t BadMark() const { return layout_.fat_bits == 12 ? 0xFF7 : 0xFFF7; }
  uint32_t LastCluster() const { return layout_.clusters + 1; }

  // Until a chain claims it, an allocated cluster is nobody's.
  void MarkClusters() {
    volume_.cluster_owner_.resize(layout_.clusters);
    for (uint32_t cluster = 2; cluster <= LastCluster(); ++cluster) {
      std::optional<uint32_t> entry = Entry(cluster);
      // Each nonzero entry, the bad mark included, starts as unused. This must run before the
      // first Claim, or it would wipe out the owners already set.
      volume_.cluster_owner_[cluster - 2] = !entry        ? FatVolume::kUnknownMark
                                            : *entry == 0 ? FatVolume::kFreeMark
                                                          : FatVolume::kUnusedMark;
    }
  }

  // The clusters of an item's chain from `start`, each claimed for it. A cluster already
  // claimed ends the chain, so every chain is walked at most once over the disk.
  std::vector<uint32_t> Claim(uint32_t item, uint32_t start) {
    std::vector<uint32_t> clusters;
    const std::string& path = volume_.items_[item].path;
    for (uint32_t cluster = start;;) {
      // Tested on each round, before cluster_owner_ is indexed, so it covers the start from the
      // directory entry as well as links such as 1 or a number too high.
      if (cluster < 2 || cluster > LastCluster()) {
        Note(path + ": cluster " + std::to_string(cluster) + " is outside the disk's clusters 2.." +
             std::to_string(LastCluster()));
        break;
      }
      uint32_t& owner = volume_.cluster_owner_[cluster - 2];
      if (owner == item) {
        Note(path + ": its cluster chain loops at cluster " + std::to_string(cluster));
        break;
      }
      // Item indexes stay below 65536 and the three marks are the highest values, so anything
      // below the lowest mark is another item. The first item to claim a cluster keeps it.
      if (owner < FatVolume::kUnknownMark) {
        Note(path + " crosses " + volume_.items_[owner].path + " at cluster " + std::to_string(cluster));
        break;
      }
      // Claimed before its FAT entry is examined, so a cluster marked free or bad still belongs to
      // the item that leads to it.
      owner = item;
      clusters.push_back(cluster);
      std::optional<uint32_t> next = Entry(cluster);
      if (!next) {
        Note(path + ": the chain stops at cluster " + std::to_string(cluster) + ", whose FAT entry cannot be read");
        break;
      }
      // For FAT12 the values FF8h to FFFh end a chain. FF7h itself is left for the next test.
      if (*next > BadMark()) break;  // the chain's end
      if (*next == BadMark() || *next == 0) {
        Note(path + ": cluster " + std::to_string(cluster) + " is in the chain but marked " +
             (*next == 0 ? "free" : "bad"));
        break;
      }
      cluster = *next;
    }
    volume_.items_[item].sectors = static_cast<uint32_t>(clusters.size()) * layout_.sectors_per_cluster;
    return clusters;
  }

  void ReadRootDirectory() {
    for (uint32_t sector = layout_.first_root; sector < layout_.first_data; ++sector) {
      std::optional<Sector> bytes = Get(sector);
      if (!bytes) {
        Note("root directory: sector " + std::to_string(sector) + " cannot be read");
        continue;
      }
      // A zero first byte ends the directory as a whole, so the sectors after it are not read.
      if (!ReadEntries(*bytes, nullptr, 0)) return;
    }
  }

  void ReadSubdirectory(const Pending& directory) {
    for (uint32_t cluster : directory.clusters) {
      for (uint32_t index = 0; index < layout_.sectors_per_cluster; ++index) {
        // Cluster numbers start at 2. With data at sector 14 and 2 sectors a cluster, cluster 5
        // begins at 14 + 3 * 2 = 20.
        uint32_t sector = layout_.first_data + (cluster - 2) * layout_.sectors_per_cluster + index;
        std::optional<Sector> bytes = Get(sector);
        if (!bytes) {
          Note(volume_.items_[directory.item].path + ": sector " + std::to_string(sector) + " cannot be read");
          continue;
        }
        if (!ReadEntries(*bytes, &directory, directory.depth)) return;
      }
    }
  }

  // The entries of one directory sector (`parent` null for the root); false at the end
  // mark or when no more items are taken.
  bool ReadEntries(const Sector& sector, const Pending* parent, int depth) {
    for (uint32_t index = 0; index < kEntriesPerSector; ++index) {
      const uint8_t* entry = &sector[index * kEntryBytes];
      uint8_t attributes = entry[11];
      if (entry[0] == 0) return false;
      // Long-name entries have the volume bit set too, so they must be dropped before the label
      // test or a piece of a long name could become the label.
      if (entry[0] == kDeleted || (attributes & kLongNameAttributes) == kLongNameAttributes) continue;
      if (attributes & kAttributeVolume) {
        // Only the first volume entry of the root counts. label_seen_ is kept apart from the text
        // because a blank label is also a label.
        if (!parent && !label_seen_) volume_.label_ = DosText(entry, 11);
        label_seen_ = label_seen_ || !parent;
        continue;
      }
      // Added as items, these would lead back to clusters already claimed and give a false
      // crossing note.
      if (entry[0] == '.') continue;  // "." and "..": a directory's own and its parent's
      if (volume_.items_.size() >= kMostItems) {
        // Directories still queued can come to this limit as well; the flag keeps the note to one.
        if (!items_full_) Note("more than " + std::to_string(kMostItems) + " files and directories: the rest are not read");
        items_full_ = true;
        return false;
      }
      AddItem(entry, parent, depth);
    }
    return true;
  }

  void AddItem(const uint8_t* entry, const Pending* parent, int depth) {
    FatItem item;
    item.directory = (entry[11] & kAttributeDirectory) != 0;
    item.size_bytes = item.directory ? 0 : Dword(entry + 28);
    std::string name = EightThreeName(entry);
    // The parent's path is copied before push_back, which may move the items in memory.
    item.path = parent ? volume_.items_[parent->item].path + "/" + name : name;
    uint32_t index = static_cast<uint32_t>(volume_.items_.size());
    volume_.items_.push_back(std::move(item));
    // This reference stays good to the end of the method, since Claim does not add items.
    const FatItem& added = volume_.items_.back();
    uint32_t start = Word(entry + 26);
    if (added.directory) {
      ++volume_.directory_count_;
      if (start == 0) {
        Note(added.path + ": a directory that starts at the root's place");
      } else if (depth + 1 > kMostDirectoryDepth) {
        Note(added.path + ": more than " + std::to_string(kMostDirectoryDepth) + " directories deep; not read");
      } else {
        // If the start belongs to another item, as when a directory points back to an ancestor,
        // Claim returns no clusters and nothing is read again. That is what makes the walk end.
        pending_.push_back(Pending{index, depth + 1, Claim(index, start)});
      }
      return;
    }
    ++volume_.file_count_;
    if (start != 0) {
      Claim(index, start);
    } else if (added.size_bytes != 0) {
      Note(added.path + ": " + std::to_string(added.size_bytes) + " bytes but no cluster");
    }
  }
};

const char* SectorRoleName(SectorRole role) {
  switch (role) {
    case SectorRole::kBoot: return "boot";
    case SectorRole::kFat: return "fat";
    case SectorRole::kRootDirectory: return "root_directory";
    case SectorRole::kDirectory: return "directory";
    case SectorRole::kFile: return "file";
    case SectorRole::kFree: return "free";
    case SectorRole::kUnused: return "unused";
    case SectorRole::kUnknown: return "unknown";
    case SectorRole::kBeyond: return "beyond";
  }
  return "unknown";
}

FatVolume FatVolume::Read(const SectorReader& read, uint32_t disk_sectors) {
  FatVolume volume;
  // Must be set before Run, as Get and PlaceAreas measure against it. The reader keeps references
  // to `volume` and `read` and is gone by the end of the next statement.
  volume.disk_sectors_ = disk_sectors;
  FatVolumeReader(volume, read).Run();
  return volume;
}

// The areas are tested in rising order, so each test needs only its upper bound. With the 360K
// layout, sector 3 gives (3 - 1) / 2 = 1, the second FAT, and sector 15 gives (15 - 12) / 2 = 1,
// which is cluster 3.
SectorOwner FatVolume::OwnerOf(uint32_t logical_sector) const {
  if (!readable_) return {logical_sector < disk_sectors_ ? SectorRole::kUnknown : SectorRole::kBeyond};
  const FatLayout& at = layout_;
  if (logical_sector >= at.total_sectors) return {SectorRole::kBeyond};
  if (logical_sector < at.first_fat) return {SectorRole::kBoot};
  if (logical_sector < at.first_root)
    return {SectorRole::kFat, (logical_sector - at.first_fat) / at.sectors_per_fat};
  if (logical_sector < at.first_data) return {SectorRole::kRootDirectory};
  uint32_t cluster_index = (logical_sector - at.first_data) / at.sectors_per_cluster;
  // Sectors left over after the last whole cluster have no entry in cluster_owner_.
  if (cluster_index >= at.clusters) return {SectorRole::kUnused};
  uint32_t owner = cluster_owner_[cluster_index];
  switch (owner) {
    case kFreeMark: return {SectorRole::kFree};
    case kUnusedMark: return {SectorRole::kUnused};
    case kUnknownMark: return {SectorRole::kUnknown};
    default: return {items_[owner].directory ? SectorRole::kDirectory : SectorRole::kFile, 0, owner};
  }
}

uint32_t FatVolume::SectorsOf(const SectorOwner& owner) const {
  const FatLayout& at = layout_;
  auto clusters_marked = [&](uint32_t mark) {
    return static_cast<uint32_t>(std::count(cluster_owner_.begin(), cluster_owner_.end(), mark)) *
           at.sectors_per_cluster;
  };
  switch (owner.role) {
    case SectorRole::kBoot: return at.first_fat;
    case SectorRole::kFat: return at.sectors_per_fat;
    case SectorRole::kRootDirectory: return at.first_data - at.first_root;
    case SectorRole::kDirectory:
    // The count Claim stored. As a cluster has one owner, it matches the number of sectors OwnerOf
    // assigns to the item.
    case SectorRole::kFile: return items_[owner.item].sectors;
    case SectorRole::kFree: return clusters_marked(kFreeMark);
    case SectorRole::kUnused:
      // Adds the tail too short for a cluster, which OwnerOf also calls unused. The max keeps a
      // layout that was never filled in from dividing by zero.
      return clusters_marked(kUnusedMark) + (at.total_sectors - at.first_data) % std::max(at.sectors_per_cluster, 1u);
    case SectorRole::kUnknown: return readable_ ? clusters_marked(kUnknownMark) : disk_sectors_;
    // The comparison keeps the unsigned subtraction from wrapping when the file system claims more
    // than the disk has.
    case SectorRole::kBeyond: return readable_ && disk_sectors_ > at.total_sectors ? disk_sectors_ - at.total_sectors : 0;
  }
  return 0;
}

std::string FatVolume::OwnerName(const SectorOwner& owner) const {
  switch (owner.role) {
    case SectorRole::kBoot: return "boot sector";
    case SectorRole::kFat: return "FAT " + std::to_string(owner.fat_copy + 1);
    case SectorRole::kRootDirectory: return "root directory";
    case SectorRole::kDirectory:
    case SectorRole::kFile: return items_[owner.item].path;
    case SectorRole::kFree: return "free space";
    case SectorRole::kUnused: return "unused space";
    case SectorRole::kUnknown: return "space of unknown use";
    case SectorRole::kBeyond: return "beyond the file system";
  }
  return {};
}

std::vector<Damage> DamageOf(const FatVolume& volume, const std::vector<uint32_t>& unreadable,
                             const std::vector<uint32_t>& weak) {
  std::vector<std::pair<uint32_t, bool>> hurt;  // sector, weak
  for (uint32_t sector : unreadable) hurt.emplace_back(sector, false);
  for (uint32_t sector : weak) hurt.emplace_back(sector, true);
  std::sort(hurt.begin(), hurt.end());
  // Drops repeats within a list. A sector in both lists stays as two pairs and counts once as
  // unreadable and once as weak.
  hurt.erase(std::unique(hurt.begin(), hurt.end()), hurt.end());
  std::vector<Damage> damage;
  std::map<std::tuple<SectorRole, uint32_t, uint32_t>, size_t> found;
  for (auto [sector, is_weak] : hurt) {
    SectorOwner owner = volume.OwnerOf(sector);
    // The key leaves unused fields at 0, so all free clusters fall into one entry while each file
    // has its own. The map holds an index, not a pointer, because `damage` may move as it grows.
    auto [place, added] = found.try_emplace(std::tuple(owner.role, owner.fat_copy, owner.item), damage.size());
    if (added) damage.push_back(Damage{owner, volume.OwnerName(owner), volume.SectorsOf(owner), 0, 0});
    ++(is_weak ? damage[place->second].weak : damage[place->second].unreadable);
  }
  return damage;
}

// The total goes with the first figure only: "FAT 2: 1 of 2 sectors unreadable, 1 weak", or "boot
// sector: 1 of 1 sector weak" when nothing is unreadable.
std::string DamageLine(const Damage& damage) {
  std::string of = " of " + std::to_string(damage.sectors) + (damage.sectors == 1 ? " sector " : " sectors ");
  std::string line = damage.name + ": ";
  if (damage.unreadable > 0) line += std::to_string(damage.unreadable) + of + "unreadable";
  if (damage.unreadable > 0 && damage.weak > 0) line += ", " + std::to_string(damage.weak) + " weak";
  if (damage.unreadable == 0) line += std::to_string(damage.weak) + of + "weak";
  return line;
}

}  // namespace app::disk_tools
