// A FAT diskette made by mtools with three files whose every sector starts with a mark, so
// the tests can find where each file lies from the image's bytes, without asking mtools.
// Header-only: it runs mtools through the end-to-end helpers, which the test binary holds.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/process_helpers.h"

namespace fixtures {

inline bool Installed(const char* command) {
  return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool MtoolsInstalled() { return Installed("mformat") && Installed("mcopy") && Installed("mmd"); }

// The text sector `block` of a marked file starts with.
inline std::string Mark(const std::string& name, int block) {
  char text[40];
  std::snprintf(text, sizeof text, "<%s block %04d>", name.c_str(), block);
  return text;
}

inline void WriteMarkedFile(const std::string& path, const std::string& name, size_t size) {
  std::string bytes(size, '.');
  for (size_t block = 0; block * 512 < size; ++block) {
    std::string mark = Mark(name, static_cast<int>(block));
    bytes.replace(block * 512, std::min(mark.size(), size - block * 512), mark.substr(0, size - block * 512));
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// The sector the text starts, or -1.
inline long SectorOf(const std::vector<uint8_t>& image, const std::string& text) {
  auto at = std::search(image.begin(), image.end(), text.begin(), text.end());
  return at == image.end() ? -1 : static_cast<long>((at - image.begin()) / 512);
}

// A fault list (the DISK option faults=) in which the given 512-byte blocks of the marked
// files fail every read, on a disk of 9 sectors a track and two sides (720K); "" when a
// block is not on the disk.
inline std::string FaultsForBlocks(const std::vector<uint8_t>& image,
                                   std::initializer_list<std::pair<const char*, int>> blocks) {
  std::string faults;
  for (const auto& [name, block] : blocks) {
    const long logical = SectorOf(image, Mark(name, block));
    if (logical < 0) return "";
    faults += std::to_string(logical / 18) + "/" + std::to_string(logical / 9 % 2) + "/" +
              std::to_string(logical % 9 + 1) + " fails 100\n";
  }
  return faults;
}

// A disk of mformat's `format` ("360", "720", "1440") labelled RESCUE, holding README.TXT
// (700 bytes, marked README), GAMES/SETUP.EXE (48 sectors, SETUP) and
// GAMES/DATA/LEVEL1.DAT (3000 bytes, LEVEL1); nothing and mtools' words when it failed.
inline std::optional<std::vector<uint8_t>> MakeMtoolsDisk(const std::string& format, std::string* error) {
  const std::string folder = e2e::MakeFolder();
  WriteMarkedFile(folder + "/README.TXT", "README", 700);
  WriteMarkedFile(folder + "/SETUP.EXE", "SETUP", 48 * 512);
  WriteMarkedFile(folder + "/LEVEL1.DAT", "LEVEL1", 3000);
  auto made = e2e::RunIn(folder, "export MTOOLS_SKIP_CHECK=1; mformat -i d.img -C -f " + format +
                                     " -v RESCUE :: && mmd -i d.img ::GAMES ::GAMES/DATA && "
                                     "mcopy -i d.img README.TXT :: && mcopy -i d.img SETUP.EXE ::GAMES && "
                                     "mcopy -i d.img LEVEL1.DAT ::GAMES/DATA");
  std::optional<std::vector<uint8_t>> bytes;
  if (made.exit_status == 0) {
    std::ifstream file(folder + "/d.img", std::ios::binary);
    bytes.emplace(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } else {
    *error = made.err;
  }
  std::filesystem::remove_all(folder);
  return bytes;
}

// In `folder`, fat.img: a 720K MakeMtoolsDisk; f.txt: its fault list, in which blocks 3 and
// 40 of SETUP.EXE and block 5 of LEVEL1.DAT fail every read. False, and why, when mtools
// failed or a block is not where the marks say.
inline bool WriteSpoiledFatDisk(const std::string& folder, std::string* error) {
  std::optional<std::vector<uint8_t>> disk = MakeMtoolsDisk("720", error);
  if (!disk) return false;
  std::ofstream(folder + "/fat.img", std::ios::binary).write(reinterpret_cast<const char*>(disk->data()),
                                                              static_cast<std::streamsize>(disk->size()));
  const std::string faults = FaultsForBlocks(*disk, {{"SETUP", 3}, {"SETUP", 40}, {"LEVEL1", 5}});
  if (faults.empty()) {
    *error = "a spoiled block is not on the disk";
    return false;
  }
  std::ofstream(folder + "/f.txt") << faults;
  return true;
}

}  // namespace fixtures
