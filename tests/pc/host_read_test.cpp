/*
 * Checks pc::ReadHostFile against real files, folders, links and a pipe made in a scratch folder.
 * The call gives back the file's bytes, or nothing and a message in the caller's string, and the
 * tests judge both outcomes. HostReadTest makes the folder before a test and removes it
 * afterwards, so names passed to Path cannot meet those of another run.
 */
#include "pc/host/host_read.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class HostReadTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "host-read-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern must be writable and holds the real name after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  fs::path folder_;
};

TEST_F(HostReadTest, ARegularFileIsReadWholeAndAnEmptyOneIsEmpty) {
  std::ofstream(Path("a.cfg")) << "ABC";
  std::ofstream(Path("empty"));
  std::string error;
  auto bytes = pc::ReadHostFile(Path("a.cfg"), {}, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "ABC");
  // An empty file must give an optional that holds no bytes, which tells it apart from a refused
  // read.
  auto empty = pc::ReadHostFile(Path("empty"), {}, &error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->empty());
}

// Each of these once hung the program, aborted it or took gigabytes: now a message each.
TEST_F(HostReadTest, WhatIsNoFileOrTooLargeIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  fs::create_symlink("/dev/zero", Path("zero"));
  // This one opens as a regular file and fails at the read itself, as nothing is mapped at address
  // 0.
  fs::create_symlink("/proc/self/mem", Path("mem"));
  std::ofstream(Path("sparse")).close();
  // Growing the file leaves a hole, so 2 GiB of size takes next to no disk space.
  fs::resize_file(Path("sparse"), 2ull << 30);
  std::ofstream(Path("big")) << std::string(2000, 'x');
  const struct {
    std::string name;
    pc::HostReadRules rules;
    std::string told;
  } cases[] = {
      {"fifo", {}, "is a FIFO (a pipe), not a file"},
      {"folder", {}, "is a folder, not a file"},
      {"zero", {}, "is a character device, not a file"},
      {"mem", {}, "cannot be read: Input/output error"},
      {"sparse", {.most_bytes = pc::kMostImageFileBytes}, "is larger than 8388608 bytes"},
      {"big", {.most_bytes = 1000}, "is larger than 1000 bytes"},
      {"missing", {}, ": No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::ReadHostFile(Path(c.name), c.rules, &error)) << c.name;
    EXPECT_NE(error.find(c.told), std::string::npos) << c.name << ": " << error;
    // Position 0 means that the message begins with the quoted path.
    EXPECT_EQ(error.find('"' + Path(c.name) + '"'), 0u) << c.name << ": " << error;
  }
}

// A file in /proc says it is empty yet holds bytes: the size is a hint, not the end.
TEST_F(HostReadTest, AFileThatUnderstatesItsSizeIsReadToItsEnd) {
  std::string error;
  auto bytes = pc::ReadHostFile("/proc/self/stat", {}, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_FALSE(bytes->empty());
}

}  // namespace
