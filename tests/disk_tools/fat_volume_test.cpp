// The FAT reader on disks made by mtools (where each file lies is found from its bytes in
// the image) and on hostile file systems built in code.
#include "app/disk_tools/fat_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "support/fat_image.h"
#include "support/mtools_disk.h"

namespace {

using app::disk_tools::DamageLine;
using app::disk_tools::DamageOf;
using app::disk_tools::FatVolume;
using app::disk_tools::SectorRole;
using fixtures::FatImage;
using fixtures::Mark;
using fixtures::SectorOf;

// Checks the FAT reader on disks that mtools formatted and on one small image built by hand and
// then spoilt. A test prepares its image, reads it with FatVolume::Read, and asks the volume for
// its counts, notes and the owner of a sector. On the mtools disks the expected places come from
// searching the image for known bytes, so they do not rest on the reader's own arithmetic. Changes
// to an image are made before the read they are meant for. The damage tests hand lists of bad
// sectors to DamageOf and compare the lines made from its result.
struct MtoolsDisk {
  const char* format;
  // Sectors in one copy of the FAT. The boot sector is sector 0, so the second copy starts at 1
  // plus this: sector 10 on the 1440 disk.
  uint32_t sectors_per_fat;
};

// Each test has the disk mtools made in the case's format.
class MtoolsDiskTest : public testing::TestWithParam<MtoolsDisk> {
 protected:
  // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests may count on
  // a filled image.
  void SetUp() override {
    if (!fixtures::MtoolsInstalled()) GTEST_SKIP() << "mtools is not installed";
    std::string error;
    auto bytes = fixtures::MakeMtoolsDisk(GetParam().format, &error);
    ASSERT_TRUE(bytes) << error;
    image.bytes = std::move(*bytes);
  }
  FatImage image;
};

TEST_P(MtoolsDiskTest, TellsLabelCountsAndTheOwnerOfEverySectorOfItsFiles) {
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  ASSERT_TRUE(volume.readable());
  // The text after << is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(volume.problems().empty()) << volume.problems().front();
  EXPECT_EQ(volume.label(), "RESCUE");
  EXPECT_EQ(volume.file_count(), 3u);
  EXPECT_EQ(volume.directory_count(), 2u);
  EXPECT_EQ(volume.OwnerOf(0).role, SectorRole::kBoot);
  auto fat2 = volume.OwnerOf(1 + GetParam().sectors_per_fat);
  EXPECT_EQ(fat2.role, SectorRole::kFat);
  EXPECT_EQ(volume.OwnerName(fat2), "FAT 2");
  // The padded 8.3 name occurs in the directory entry, so this finds the sector that lists the
  // file, not the file's data. The owner expected is therefore the parent directory.
  EXPECT_EQ(volume.OwnerOf(SectorOf(image.bytes, "README  TXT")).role, SectorRole::kRootDirectory);
  auto games = volume.OwnerOf(SectorOf(image.bytes, "SETUP   EXE"));
  EXPECT_EQ(games.role, SectorRole::kDirectory);
  EXPECT_EQ(volume.OwnerName(games), "GAMES");
  EXPECT_EQ(volume.OwnerName(volume.OwnerOf(SectorOf(image.bytes, "LEVEL1  DAT"))), "GAMES/DATA");
  // The few files leave the end of the disk unused, so its last sector is free. The number after
  // it equals the sector count and lies outside the disk.
  EXPECT_EQ(volume.OwnerOf(image.Sectors() - 1).role, SectorRole::kFree);
  EXPECT_EQ(volume.OwnerOf(image.Sectors()).role, SectorRole::kBeyond);

  struct MarkedFile {
    std::string mark, path;
    size_t bytes;
    uint32_t sectors;
  };
  const MarkedFile files[] = {
      {"README", "README.TXT", 700, 2}, {"SETUP", "GAMES/SETUP.EXE", 48 * 512, 48}, {"LEVEL1", "GAMES/DATA/LEVEL1.DAT", 3000, 6}};
  for (const MarkedFile& marked : files) {
    // A partly filled last block counts too: 700 bytes give blocks 0 and 1, and 3000 bytes give 0
    // to 5, as 5 x 512 = 2560 is still below 3000.
    for (int block = 0; size_t(block) * 512 < marked.bytes; ++block) {
      long sector = SectorOf(image.bytes, Mark(marked.mark, block));
      // Checked before the cast below, which would turn a negative result into a huge sector
      // number.
      ASSERT_GE(sector, 0) << Mark(marked.mark, block);
      auto owner = volume.OwnerOf(static_cast<uint32_t>(sector));
      ASSERT_EQ(owner.role, SectorRole::kFile) << Mark(marked.mark, block);
      EXPECT_EQ(volume.OwnerName(owner), marked.path);
      EXPECT_EQ(volume.SectorsOf(owner), marked.sectors);
    }
  }

  // Two sectors of SETUP.EXE unreadable, one of README.TXT weak, and the first FAT sector.
  std::vector<uint32_t> unreadable = {1, static_cast<uint32_t>(SectorOf(image.bytes, Mark("SETUP", 3))),
                                      static_cast<uint32_t>(SectorOf(image.bytes, Mark("SETUP", 40)))};
  // The image itself stays readable; the two lists alone say what is damaged. DamageOf gathers
  // them by owner, so these four sectors make three lines.
  std::vector<uint32_t> weak = {static_cast<uint32_t>(SectorOf(image.bytes, Mark("README", 1)))};
  std::vector<std::string> lines;
  for (const auto& damage : DamageOf(volume, unreadable, weak)) lines.push_back(DamageLine(damage));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "FAT 1: 1 of " + std::to_string(GetParam().sectors_per_fat) + " sectors unreadable");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GAMES/SETUP.EXE: 2 of 48 sectors unreadable"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "README.TXT: 1 of 2 sectors weak"), lines.end());
}

// Without its boot sector a disk DOS formatted is laid out by its FAT's media byte and its
// size, as the boot sector would have laid it out.
TEST_P(MtoolsDiskTest, WithoutItsBootSectorTheMediaByteGivesTheSameLayout) {
  const FatVolume whole = FatVolume::Read(image.Reader(), image.Sectors());
  // The volume above was read before this, so it keeps the layout its boot sector gave and can
  // serve as the measure.
  image.unreadable = {0};
  const FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  ASSERT_TRUE(volume.readable()) << volume.problems().front();
  EXPECT_TRUE(volume.layout().from_media_byte);
  EXPECT_EQ(volume.layout().first_data, whole.layout().first_data);
  EXPECT_EQ(volume.layout().clusters, whole.layout().clusters);
  EXPECT_EQ(volume.file_count(), 3u);
  EXPECT_EQ(volume.OwnerName(volume.OwnerOf(SectorOf(image.bytes, Mark("SETUP", 40)))), "GAMES/SETUP.EXE");
  const auto damage = DamageOf(volume, {0}, {});
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(DamageLine(damage[0]), "boot sector: 1 of 1 sector unreadable");
}

// The generated names, such as Disk1440K, must be unique and hold just letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Formats, MtoolsDiskTest,
                         testing::Values(MtoolsDisk{"1440", 9}, MtoolsDisk{"720", 3}, MtoolsDisk{"360", 2}),
                         [](const auto& info) { return std::string("Disk") + info.param.format + "K"; });

// A file system that lies, what the reader must make of it, and a word of the note it leaves.
struct HostileCase {
  const char* name;
  // Applied to a fresh SmallDisk before it is read.
  std::function<void(FatImage&)> spoil;
  bool readable;
  const char* note;  // a problem that contains this, or "" for none
  // What must still be counted after the damage. The root is not counted: the sound disk has one
  // directory, DIR.
  uint32_t files, directories;
};

// A 360K disk, a file A.TXT at clusters 2, 3 and a directory DIR at cluster 10.
FatImage SmallDisk() {
  // On this geometry the two FAT copies take sectors 1 to 4, the root starts at 5 and the data at
  // 12. Cluster n starts at 12 + 2 x (n - 2), so cluster 10 is sector 28.
  FatImage image;
  // The entry gives 3000 bytes while the chain holds 2 x 1024. The sound case expects no note
  // about it, and the sector counts below follow the chain: 4 sectors.
  image.PutEntry(image.FirstRoot(), 0, "A       TXT", 0x20, 2, 3000);
  image.Chain({2, 3});
  image.PutEntry(image.FirstRoot(), 1, "DIR        ", 0x10, 10);
  image.Chain({10});
  image.PutEntry(image.ClusterSector(10), 0, ".          ", 0x10, 10);
  // Start cluster 0 is how FAT names the root as a parent. It is accepted for this entry, while a
  // directory of another name that starts there is reported.
  image.PutEntry(image.ClusterSector(10), 1, "..         ", 0x10, 0);
  return image;
}

class HostileTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileTest, EndsWithANoteAndWhatCanStillBeKnown) {
  FatImage image = SmallDisk();
  GetParam().spoil(image);
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  EXPECT_EQ(volume.readable(), GetParam().readable);
  std::string all;
  // Joined so that the expected note may stand in any problem, and so that a failure prints them
  // all.
  for (const auto& problem : volume.problems()) all += problem + "\n";
  // An empty note needs its own branch, because searching for an empty string succeeds in any text
  // and would hide unexpected problems.
  if (*GetParam().note == '\0') {
    EXPECT_TRUE(volume.problems().empty()) << all;
  } else {
    EXPECT_NE(all.find(GetParam().note), std::string::npos) << all;
  }
  // One more than the limit, for the closing line that says more problems were found than are
  // told.
  EXPECT_LE(volume.problems().size(), app::disk_tools::kMostProblems + 1);
  EXPECT_EQ(volume.file_count(), GetParam().files);
  EXPECT_EQ(volume.directory_count(), GetParam().directories);
}

const HostileCase kHostileCases[] = {
    {"Sound", [](FatImage&) {}, true, "", 1, 1},
    {"LoopingChain", [](FatImage& d) { d.SetFat(3, 2); }, true, "A.TXT: its cluster chain loops at cluster 2", 1, 1},
    {"CrossedChains",
     [](FatImage& d) {
       // B.TXT starts at the unused cluster 4 and runs into cluster 3, which A.TXT already holds.
       // It is still counted, which makes 2 files.
       d.PutEntry(d.FirstRoot(), 2, "B       TXT", 0x20, 4, 3000);
       d.SetFat(4, 3);
     },
     true, "B.TXT crosses A.TXT at cluster 3", 2, 1},
    {"ClusterOutOfRange", [](FatImage& d) { d.SetFat(3, 4000); }, true, "cluster 4000 is outside the disk's clusters 2..355",
     1, 1},
    {"StartOutOfRange", [](FatImage& d) { d.PutEntry(d.FirstRoot(), 0, "A       TXT", 0x20, 1, 10); }, true,
     "A.TXT: cluster 1 is outside", 1, 1},
    {"ChainIntoFreeCluster", [](FatImage& d) { d.SetFat(3, 0); }, true, "cluster 3 is in the chain but marked free", 1, 1},
    {"DirectoryContainsItself",
     [](FatImage& d) { d.PutEntry(d.ClusterSector(10), 2, "SELF       ", 0x10, 10); }, true,
     "DIR/SELF crosses DIR at cluster 10", 1, 2},
    {"DirectoryPointsAtTheRoot",
     [](FatImage& d) { d.PutEntry(d.ClusterSector(10), 2, "UP         ", 0x10, 0); }, true,
     "DIR/UP: a directory that starts at the root's place", 1, 2},
    {"DirectoriesNestForever",
     [](FatImage& d) {
       // Builds nested directories in clusters 10 to 50, each holding the entry of the next. In
       // DIR the entry takes slot 2, after the two dot entries. DIR and 32 levels below it are
       // counted, which gives 33.
       for (uint32_t level = 0; level < 40; ++level) {
         d.PutEntry(d.ClusterSector(10 + level), level == 0 ? 2 : 0, "DEEPER     ", 0x10, 11 + level);
         d.Chain({11 + level});
       }
     },
     true, "more than 32 directories deep; not read", 1, 33},
    {"SectorSizeNot512", [](FatImage& d) { d.PutWord(0x0B, 1024); }, false, "1024 bytes a sector", 0, 0},
    {"ZeroSectorsPerCluster", [](FatImage& d) { d.bytes[0x0D] = 0; }, false, "0 sectors a cluster", 0, 0},
    {"FatBiggerThanTheDisk", [](FatImage& d) { d.PutWord(0x16, 60000); }, false, "do not fit in the 720 sectors", 0, 0},
    {"FatTooSmallForItsClusters", [](FatImage& d) { d.PutWord(0x13, 60000); }, false,
     "a FAT of 2 sectors cannot map 29994 clusters", 0, 0},
    {"FileSystemLargerThanTheDisk", [](FatImage& d) { d.PutWord(0x13, 730); }, true,
     "the file system claims 730 sectors; the disk has 720", 1, 1},
    {"BootSectorUnreadable", [](FatImage& d) { d.unreadable.insert(0); }, true,
     "the boot sector cannot be read: the layout is the media byte's", 1, 1},
    {"BootSectorUnreadableAndNoMediaByte",
     [](FatImage& d) {
       // The low byte of FAT entry 0 is the media byte. With F0h there, this 720-sector disk gets
       // no layout to replace the boot sector's.
       d.unreadable.insert(0);
       d.SetFat(0, 0xFF0);
     },
     false, "the boot sector cannot be read", 0, 0},
    {"FirstFatCopyUnreadable", [](FatImage& d) { d.unreadable = {1, 2}; }, true, "FAT 1: 2 of 2 sectors cannot be read", 1,
     1},
    {"EveryFatCopyUnreadable", [](FatImage& d) { d.unreadable = {1, 2, 3, 4}; }, true,
     "A.TXT: the chain stops at cluster 2, whose FAT entry cannot be read", 1, 1},
    {"FatCopiesDiffer", [](FatImage& d) { d.bytes[3 * 512 + 100] = 0x42; }, true, "the FAT copies differ in 1 sectors", 1,
     1},
    {"RootSectorUnreadable", [](FatImage& d) { d.unreadable = {d.FirstRoot()}; }, true, "root directory: sector 5", 0, 0},
    {"DirectorySectorUnreadable", [](FatImage& d) { d.unreadable = {d.ClusterSector(10)}; }, true,
     "DIR: sector 28 cannot be read", 1, 1},
    {"ProblemsPastTheLimitAreCountedNotTold",
     [](FatImage& d) {
       // DIR's chain stays whole and leads through 250 clusters with both sectors unreadable,
       // which makes 500 sectors to complain about.
       for (uint32_t cluster = 10; cluster < 260; ++cluster) {
         d.SetFat(cluster, cluster + 1);
         d.unreadable.insert({d.ClusterSector(cluster), d.ClusterSector(cluster) + 1});
       }
       d.SetFat(260, 0xFFF);
     },
     true, "more problems were found than are told", 1, 1},
    {"DeletedLongNameAndLabelEntriesAreNoFiles",
     [](FatImage& d) {
       // E5h as the first byte marks a deleted entry. The escape ends there because O is not a
       // hexadecimal digit.
       d.PutEntry(d.FirstRoot(), 2, "\xE5OLD    TXT", 0x20, 20, 100);
       d.PutEntry(d.FirstRoot(), 3, "Along name ", 0x0F, 0);
       d.PutEntry(d.FirstRoot(), 4, "LABEL      ", 0x08, 0);
     },
     true, "", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileTest, testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FatVolume, ALoopingChainKeepsTheClustersItReached) {
  FatImage image = SmallDisk();
  image.SetFat(3, 2);
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  auto owner = volume.OwnerOf(image.ClusterSector(3) + 1);
  ASSERT_EQ(owner.role, SectorRole::kFile);
  EXPECT_EQ(volume.OwnerName(owner), "A.TXT");
  // The chain 2, 3, 2 is cut where it returns to cluster 2, so each cluster counts once: 2 x 2
  // sectors.
  EXPECT_EQ(volume.SectorsOf(owner), 4u);
}

TEST(FatVolume, ReadsTheGoodFatCopyWhenTheFirstCannotBeRead) {
  FatImage image = SmallDisk();
  // These sectors are the whole first FAT, so both the file's chain and the free state of cluster
  // 4 must come from the second copy.
  image.unreadable = {1, 2};
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  auto owner = volume.OwnerOf(image.ClusterSector(3));
  ASSERT_EQ(owner.role, SectorRole::kFile);
  EXPECT_EQ(volume.SectorsOf(owner), 4u);
  EXPECT_EQ(volume.OwnerOf(image.ClusterSector(4)).role, SectorRole::kFree);
}

TEST(FatVolume, ClustersMappedByAnUnreadableFatSectorAreOfUnknownUse) {
  FatImage image = SmallDisk();
  image.unreadable = {1, 2, 3, 4};
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  // Cluster 2 is named by the directory entry. Cluster 3 is named by the FAT alone, so its use
  // cannot be told, and it must not be called free.
  EXPECT_EQ(volume.OwnerOf(image.ClusterSector(2)).role, SectorRole::kFile) << "the chain's first cluster is known";
  EXPECT_EQ(volume.OwnerOf(image.ClusterSector(3)).role, SectorRole::kUnknown);
  EXPECT_EQ(volume.OwnerName(volume.OwnerOf(image.ClusterSector(3))), "space of unknown use");
}

TEST(FatVolume, ADos1DiskWithoutBpbIsKnownByItsMediaByte) {
  FatImage image = SmallDisk();
  // The sector still reads without error but describes no layout, which must lead to the media
  // byte just as an unreadable one does.
  std::fill(image.bytes.begin(), image.bytes.begin() + 512, 0);
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  ASSERT_TRUE(volume.readable()) << volume.problems().front();
  EXPECT_TRUE(volume.layout().from_media_byte);
  EXPECT_EQ(volume.layout().total_sectors, 720u);
  EXPECT_EQ(volume.file_count(), 1u);
  EXPECT_EQ(volume.OwnerName(volume.OwnerOf(image.ClusterSector(2))), "A.TXT");
}

TEST(FatVolume, TheRootsFirstLabelEntryNamesTheVolume) {
  FatImage image = SmallDisk();
  // 28h is the label bit 08h with the archive bit 20h, so the label has to be known by its bit and
  // not by the whole attribute byte.
  image.PutEntry(image.FirstRoot(), 2, "MY DISK    ", 0x28, 0);
  image.PutEntry(image.FirstRoot(), 3, "SECOND     ", 0x08, 0);
  image.PutEntry(image.ClusterSector(10), 2, "INNER      ", 0x08, 0);
  EXPECT_EQ(FatVolume::Read(image.Reader(), image.Sectors()).label(), "MY DISK");
}

TEST(FatVolume, StopsTakingItemsAtItsLimit) {
  // A 2.88M disk of two-sector clusters whose DIR runs over 2100 clusters full of empty files.
  FatImage image(fixtures::FatGeometry{5760, 2, 9, 240, 0xF0});
  image.PutEntry(image.FirstRoot(), 0, "DIR        ", 0x10, 2);
  // 2100 clusters of 32 entries hold 67200 files, above the limit of 65536. A sector holds 16
  // entries, hence the division and remainder by 16 below.
  for (uint32_t cluster = 2; cluster <= 2101; ++cluster) {
    image.SetFat(cluster, cluster == 2101 ? 0xFFF : cluster + 1);
    for (uint32_t entry = 0; entry < 32; ++entry)
      image.PutEntry(image.ClusterSector(cluster) + entry / 16, entry % 16, "EMPTY   TXT", 0x20, 0);
  }
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  EXPECT_EQ(volume.items().size(), app::disk_tools::kMostItems);
  ASSERT_FALSE(volume.problems().empty());
  EXPECT_EQ(volume.problems().back(), "more than 65536 files and directories: the rest are not read");
}

TEST(FatVolume, DamageLinesTellUnreadableAndWeakSectors) {
  FatImage image = SmallDisk();
  FatVolume volume = FatVolume::Read(image.Reader(), image.Sectors());
  uint32_t a = image.ClusterSector(2);
  // In sector numbers: 12, 13, 28 and 719 unreadable, 14 weak.
  auto damage = DamageOf(volume, {a, a + 1, image.ClusterSector(10), 719}, {a + 2});
  ASSERT_EQ(damage.size(), 3u);
  EXPECT_EQ(DamageLine(damage[0]), "A.TXT: 2 of 4 sectors unreadable, 1 weak");
  EXPECT_EQ(DamageLine(damage[1]), "DIR: 1 of 2 sectors unreadable");
  EXPECT_STREQ(app::disk_tools::SectorRoleName(damage[1].owner.role), "directory");
  EXPECT_EQ(damage[2].owner.role, SectorRole::kFree);
  // 720 sectors less 12 before the data, 4 of A.TXT and 2 of DIR leave 702.
  EXPECT_EQ(DamageLine(damage[2]), "free space: 1 of 702 sectors unreadable");
  EXPECT_EQ(damage[2].unreadable, 1u);
}

}  // namespace
