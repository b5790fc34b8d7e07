#include "pc/disk/host_image_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/sha256.h"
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

// A file whose last change was settled when it was read is saved in place without being
// read again; one rewritten on the host since, its size and modification time put back,
// still shows in its change time and is kept, the disk going beside it.
TEST(HostImageFileTest, SettledFileRewrittenWithItsTimesPutBackIsStillKept) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("trackdup_host_settled_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> loaded(4096, 0x11), host(4096, 0x22), disk(4096, 0x33);
  auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  const std::string kept = (folder / "kept.img").string(), rewritten = (folder / "rewritten.img").string();
  write(kept, loaded);
  write(rewritten, loaded);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // both settled
  for (const std::string& path : {kept, rewritten}) {
    SCOPED_TRACE(path);
    std::string message;
    std::optional<HostImageFile> file = HostImageFile::Open(path, false, &message);
    ASSERT_TRUE(file) << message;
    std::vector<uint8_t> read(loaded.size());
    ASSERT_TRUE(file->Read({read}, &message)) << message;
    const bool host_writes = path == rewritten;
    if (host_writes) {
      struct stat before {};
      ASSERT_EQ(stat(path.c_str(), &before), 0);
      write(path, host);
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::optional<HostImageFile::Saved> saved = file->Save({std::span<const uint8_t>(disk)}, &message);
    ASSERT_TRUE(saved) << message;
    EXPECT_EQ(*saved, host_writes ? HostImageFile::Saved::kBeside : HostImageFile::Saved::kInPlace) << message;
    EXPECT_EQ(fixtures::ReadFileBytes(path), host_writes ? host : disk);
    EXPECT_EQ(std::filesystem::exists(path + ".trackdup-1"), host_writes);
  }
  std::filesystem::remove_all(folder);
}

// A digested save tells the SHA-256 of what it wrote, and the file holds it until the host
// writes it; an undigested one tells nothing.
TEST(HostImageFileTest, DigestedSaveTellsItsSha256WhileTheFileHoldsIt) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("trackdup_host_digest_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "disk.img").string();
  std::vector<uint8_t> bytes(5000);
  std::iota(bytes.begin(), bytes.end(), uint8_t{3});
  const std::span<const uint8_t> all(bytes);
  HostImageFile file = HostImageFile::ToMake(path);
  std::string message;
  ASSERT_TRUE(file.Save({all}, &message)) << message;
  EXPECT_FALSE(file.last_save());
  file.DigestSaves();
  ASSERT_TRUE(file.Save({all.subspan(0, 100), all.subspan(100)}, &message)) << message;
  const std::optional<HostImageFile::SavedFile> saved = file.last_save();
  ASSERT_TRUE(saved);
  Sha256 expected;
  expected.Add(all);
  EXPECT_EQ(saved->sha256, expected.HexDigest());
  EXPECT_EQ(saved->size, static_cast<off_t>(bytes.size()));
  EXPECT_TRUE(HostImageFile::StillHolds(path, *saved));
  bytes[4000] ^= 1;  // rewritten in place on the host, its size and modification time kept
  std::ofstream(path, std::ios::binary | std::ios::in).write(reinterpret_cast<const char*>(bytes.data()), 5000);
  const timespec times[2] = {{0, UTIME_OMIT}, saved->modified};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_FALSE(HostImageFile::StillHolds(path, *saved));
  EXPECT_FALSE(HostImageFile::StillHolds((folder / "none.img").string(), *saved));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pc
