// Any bytes as a disk image put into a drive: the opener's choice of format, the ImageDisk
// and raw readers, each LibDsk driver behind its signature (in its child process), then
// reads, a format and a save of what was opened must hold whatever the file holds; so must
// `info`'s summary of the same file, as a TD file or an image.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/disk_tools/info_command.h"
#include "fuzz_folder.h"
#include "pc/disk/disk_opener.h"

namespace {

// Raw images are larger than an input: one that starts with 'R' is a raw image of the
// format its next byte names, beginning with the rest of the input.
std::string ImageOfInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size < 2 || data[0] != 'R') return bytes;
  constexpr std::array<size_t, 4> kSizes = {368640, 737280, 1228800, 1474560};
  std::string image = bytes.substr(2);
  image.resize(kSizes[data[1] % kSizes.size()], '\0');
  return image;
}

const std::string& ImagePath() {
  static const std::string path = FuzzFolder("trackdup-fuzz-") + "/disk";
  return path;
}

}  // namespace

// LibDsk's drivers run in a child process, which is a copy of the fuzzer: a driver that asks
// for a huge block there (a damaged size field) gets none, as it would from the host, instead
// of the fuzzer taking the child's allocation for its own out-of-memory.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  static char no_memory_limit[] = "-rss_limit_mb=0";
  args.push_back(no_memory_limit);
  *argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ImagePath();
  const std::string image = ImageOfInput(data, size);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << image;
  std::string error;
  app::disk_tools::SummariseImageFile(path, error);
  std::optional<pc::OpenedDisk> disk = pc::OpenDisk(pc::DiskSpec{.path = path}, std::nullopt, &error);
  if (!disk) return 0;
  std::array<uint8_t, pc::kBiosSectorBytes> sector{};
  for (pc::DataRate rate : {pc::DataRate::k500kbps, pc::DataRate::k300kbps, pc::DataRate::k250kbps})
    for (int cylinder = 0; cylinder < 3; ++cylinder)
      for (uint8_t number = 1; number <= 3; ++number) disk->medium->ReadSector(cylinder, cylinder & 1, number, rate, sector);
  const std::array<pc::SectorAddress, 9> fields = {{{2, 0, 1}, {2, 0, 2}, {2, 0, 3}, {2, 0, 4}, {2, 0, 5},
                                                    {2, 0, 6}, {2, 0, 7}, {2, 0, 8}, {2, 0, 9}}};
  disk->medium->FormatTrack(2, 0, pc::DataRate::k250kbps, fields);
  disk->medium->WriteSector(0, 0, 1, pc::DataRate::k250kbps, sector);
  std::string message;
  disk->medium->Save(&message);
  // A save may have gone to a file beside the image; each input starts from an empty folder.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    if (entry.path() != path) std::filesystem::remove(entry.path());
  return 0;
}
