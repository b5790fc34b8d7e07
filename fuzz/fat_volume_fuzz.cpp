// A sound 360K FAT disk spoiled by the input: the reader must end, within its bounds, on
// whatever the boot sector, FAT and directories then say, and tell each sector's owner
// consistently with the sector counts it gives.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "../tests/support/fat_image.h"
#include "app/disk_tools/fat_volume.h"

namespace {

using app::disk_tools::FatVolume;

// A file over three clusters, a directory with a file of its own, and a volume label.
const fixtures::FatImage& SoundDisk() {
  static const fixtures::FatImage disk = [] {
    fixtures::FatImage image;
    image.PutEntry(image.FirstRoot(), 0, "FUZZ       ", 0x08, 0);
    image.PutEntry(image.FirstRoot(), 1, "A       TXT", 0x20, 2, 5000);
    image.Chain({2, 3, 4});
    image.PutEntry(image.FirstRoot(), 2, "DIR        ", 0x10, 10);
    image.Chain({10});
    image.PutEntry(image.ClusterSector(10), 0, ".          ", 0x10, 10);
    image.PutEntry(image.ClusterSector(10), 1, "..         ", 0x10, 0);
    image.PutEntry(image.ClusterSector(10), 2, "B       DAT", 0x20, 11, 900);
    image.Chain({11});
    return image;
  }();
  return disk;
}

// The input: two bytes (low first) give the disk's sector count, up to twice the image's;
// then records of a 3-byte offset into the image (low first), a length, and that many bytes
// written there. A record of length 0 makes the sector at its offset unreadable.
fixtures::FatImage SpoiledDisk(const uint8_t* data, size_t size, uint32_t& disk_sectors) {
  fixtures::FatImage image = SoundDisk();
  disk_sectors = image.Sectors();
  if (size < 2) return image;
  disk_sectors = (data[0] | (data[1] << 8)) % (2 * image.Sectors() + 1);
  for (size_t at = 2; at + 4 <= size;) {
    size_t offset = (data[at] | (data[at + 1] << 8) | (data[at + 2] << 16)) % image.bytes.size();
    size_t length = data[at + 3];
    at += 4;
    if (length == 0) image.unreadable.insert(static_cast<uint32_t>(offset / 512));
    for (size_t i = 0; i < length && at < size && offset + i < image.bytes.size(); ++i, ++at)
      image.bytes[offset + i] = data[at];
  }
  return image;
}

void Fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t disk_sectors = 0;
  fixtures::FatImage image = SpoiledDisk(data, size, disk_sectors);
  uint32_t reads = 0;
  auto image_reader = image.Reader();
  app::disk_tools::SectorReader counted = [&](uint32_t sector) {
    if (sector >= disk_sectors) Fail("a read past the disk's last sector");
    ++reads;
    return image_reader(sector);
  };
  FatVolume volume = FatVolume::Read(counted, disk_sectors);
  // Every sector is read at most once, but for the boot sector's look at the first FAT byte.
  if (reads > disk_sectors + 1) Fail("more reads than the disk has sectors");

  std::vector<uint32_t> every_sector;
  for (uint32_t sector = 0; sector < disk_sectors; ++sector) every_sector.push_back(sector);
  for (const auto& damage : app::disk_tools::DamageOf(volume, every_sector, {})) {
    if (damage.unreadable > damage.sectors) Fail("an owner holds more sectors than its count");
    bool whole_disk = !volume.readable() || volume.layout().total_sectors <= disk_sectors;
    if (whole_disk && damage.unreadable != damage.sectors) Fail("an owner's count differs from its sectors");
    if (app::disk_tools::DamageLine(damage).empty()) Fail("an empty line");
  }
  if (volume.items().size() > app::disk_tools::kMostItems) Fail("more items than the limit");
  return 0;
}
