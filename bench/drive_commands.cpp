// Device calls (each a controller command or more on a real drive) per track, for a whole
// disk read and then written track by track as the copier asks for it: the floppy back end
// on a drive held in memory that answers as the Linux floppy driver, and the block-device
// back end on a file through the real system calls.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pc/disk/block_device_medium.h"
#include "pc/disk/floppy_device_medium.h"
#include "pc/disk/linux_device.h"
#include "support/fake_floppy.h"

namespace {

struct Counts {
  double read, write;
};

template <typename CallCount>
Counts PerTrack(pc::DiskMedium& medium, const pc::RawGeometry& geometry, CallCount calls) {
  std::vector<uint8_t> track(geometry.sectors * pc::kBiosSectorBytes);
  size_t done = 0;
  int tracks = geometry.cylinders * geometry.heads;
  uint64_t start = calls();
  for (int c = 0; c < geometry.cylinders; ++c)
    for (int h = 0; h < geometry.heads; ++h) medium.ReadSectors(c, h, 1, geometry.rate, track, &done);
  uint64_t read = calls() - start;
  for (int c = 0; c < geometry.cylinders; ++c)
    for (int h = 0; h < geometry.heads; ++h) medium.WriteSectors(c, h, 1, geometry.rate, track, &done);
  uint64_t written = calls() - start - read;
  return {double(read) / tracks, double(written) / tracks};
}

}  // namespace

int main() {
  std::printf("%-34s %8s %8s\n", "calls per track", "read", "write");
  const std::pair<int, size_t> floppies[] = {{4, 1'474'560}, {2, 1'228'800}, {4, 737'280}};
  for (const auto& [cmos, bytes] : floppies) {
    pc::RawGeometry geometry = *pc::RawGeometryForSize(bytes);
    fixtures::FakeFloppy drive(cmos, geometry);
    std::string error;
    auto medium = pc::FloppyDeviceMedium::Open(
        "/dev/fd0", [&](int flags, int* failure) { return drive.Open(flags, failure); }, &error);
    if (!medium) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    Counts counts = PerTrack(*medium, geometry, [&] { return drive.calls.size(); });
    std::printf("floppy drive, %7zu-byte disk     %8.3f %8.3f\n", bytes, counts.read, counts.write);
  }
  std::filesystem::path file = std::filesystem::temp_directory_path() / "drive_commands.img";
  std::ofstream(file, std::ios::binary) << std::string(1'474'560, '\0');
  int failure = 0;
  auto device = pc::LinuxDevice::Open(file, O_RDWR, &failure);
  if (!device) return std::fprintf(stderr, "%s: cannot be opened\n", file.c_str()), 1;
  pc::LinuxDevice& calls = *device;
  pc::RawGeometry geometry = *pc::RawGeometryForSize(1'474'560);
  pc::BlockDeviceMedium medium(file, std::move(device), geometry);
  Counts counts = PerTrack(medium, geometry, [&] { return calls.calls(); });
  std::printf("block device, 1474560-byte disk     %8.3f %8.3f\n", counts.read, counts.write);
  std::filesystem::remove(file);
  return 0;
}
