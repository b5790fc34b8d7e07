/*
 * Saves the same 1000 bytes through one HostImageFile under three ways of cutting them, twice for
 * each cut, and reads the path back after every save. Since the object and the path last through
 * all six saves, every save after the first meets the file an earlier one left.
 */
#include "pc/disk/host_image_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "support/disk_fixtures.h"

namespace pc {
namespace {

// However its bytes are cut into pieces, a file saved is the file the next save finds
// unchanged, and it holds the pieces' bytes in order.
TEST(HostImageFileTest, PiecesOfAnySizeSaveInPlaceAgain) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("trackdup_host_file_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "disk.img").string();
  std::vector<uint8_t> bytes(1000);
  // The values wrap from 255 to 0 at index 249, so neighbouring bytes differ and pieces joined in
  // the wrong order would show.
  std::iota(bytes.begin(), bytes.end(), uint8_t{7});
  const std::span<const uint8_t> all(bytes);
  // The lengths of each cut add up to 1000; the empty piece in the last must add nothing.
  const std::vector<HostImageFile::Pieces> cuts = {
      {all},
      {all.subspan(0, 3), all.subspan(3, 9), all.subspan(12, 1), all.subspan(13)},
      {all.subspan(0, 8), all.subspan(8, 0), all.subspan(8, 5), all.subspan(13, 987)},
  };
  HostImageFile file = HostImageFile::ToMake(path);
  for (size_t i = 0; i < cuts.size(); ++i) {
    for (int save = 0; save < 2; ++save) {
      std::string message;
      std::optional<HostImageFile::Saved> saved = file.Save(cuts[i], &message);
      ASSERT_TRUE(saved) << message;
      EXPECT_EQ(*saved, HostImageFile::Saved::kInPlace) << "cut " << i << ", save " << save << ": " << message;
      EXPECT_EQ(fixtures::ReadFileBytes(path), bytes) << "cut " << i;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".trackdup-1"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pc
