// What a run writes on the user's folders is on the disk before the run says it is done,
// and a replaced image stays the user's: its owner, group and mode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY);

class DurableFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

// The system calls of a `save` job: the archive's bytes are synced while it has its
// temporary name, and its folder once the archive has its own name, all before the exit.
TEST_F(DurableFilesTest, ASaveJobSyncsTheArchiveAndItsFolderBeforeItExits) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  fixtures::WriteRawImage(Path("disk.img"), fixtures::Format::k720K);
  // LeakSanitizer cannot work under ptrace: a sanitizer build is traced without it.
  e2e::ProcessResult run =
      e2e::RunIn(folder_, "ASAN_OPTIONS=detect_leaks=0 strace -f -o calls.txt -e trace=openat,fsync,renameat,renameat2,rename " +
                              kBinary + " save disk.img out.td");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::istringstream calls(e2e::Slurp(Path("calls.txt")));
  // The archive's temporary name is one DOS made up: eight hex digits.
  const std::regex opened(R"re(openat\(\d+, "[0-9A-F]{8}", [^)]*O_CREAT[^)]*\) = (\d+))re");
  const std::regex renamed(R"re(renameat2?\(\d+, "[0-9A-F]{8}", (\d+), "(out\.td|OUT\.TD)")re");
  auto Synced = [](const std::string& line, const std::string& fd) {
    return std::regex_search(line, std::regex("fsync\\(" + fd + "\\) *= 0"));
  };
  std::string archive_fd, folder_fd;
  bool archive_synced = false, folder_synced = false;
  for (std::string line; std::getline(calls, line);) {
    std::smatch match;
    if (std::regex_search(line, match, opened)) archive_fd = match[1];
    if (!archive_fd.empty() && folder_fd.empty() && Synced(line, archive_fd)) archive_synced = true;
    if (std::regex_search(line, match, renamed)) folder_fd = match[1];
    if (!folder_fd.empty() && Synced(line, folder_fd)) folder_synced = true;
  }
  EXPECT_FALSE(archive_fd.empty()) << "the archive is written beside its name first";
  EXPECT_TRUE(archive_synced) << "its bytes are synced before it takes its name";
  EXPECT_FALSE(folder_fd.empty()) << "and renamed onto it";
  EXPECT_TRUE(folder_synced) << "the rename itself is synced";
}

// Root saves another user's image, and the image stays that user's; a member of the image's
// group saves it, and the group stays while the owner cannot, which the run says.
TEST_F(DurableFilesTest, AnImageOfAnotherOwnerKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make an image of another owner";
  fixtures::WriteRawImage(Path("source.img"), fixtures::Format::k1440K);
  harness::PcHarness::WriteFile(Path("target.img"), std::string(1474560, '\xE5'));
  ASSERT_EQ(chown(Path("target.img").c_str(), 4321, 4322), 0);
  ASSERT_EQ(chmod(Path("target.img").c_str(), 0664), 0);
  e2e::ProcessResult run = e2e::RunIn(folder_, kBinary + " copy source.img target.img");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(stat(Path("target.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(harness::PcHarness::ReadFile(Path("target.img")), harness::PcHarness::ReadFile(Path("source.img")));

  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return;
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  ASSERT_EQ(chown(Path("target.img").c_str(), 4444, 4322), 0);
  ASSERT_EQ(chmod(Path("target.img").c_str(), 0666), 0);
  harness::PcHarness::WriteFile(Path("other.img"), std::string(1474560, '\xE5'));
  ASSERT_EQ(chmod(Path("other.img").c_str(), 0644), 0);
  fs::create_directory(Path("tmp"));
  ASSERT_EQ(chmod(Path("tmp").c_str(), 01777), 0);
  run = e2e::RunIn(folder_, "TMPDIR=tmp setpriv --reuid=4321 --regid=4322 --clear-groups " + kBinary +
                                " copy other.img target.img");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(stat(Path("target.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u) << "a user cannot give a file away";
  EXPECT_EQ(st.st_gid, 4322u) << "but keeps the group it is a member of";
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_NE(run.err.find("\"target.img\" now belongs to"), std::string::npos) << run.err;
}

}  // namespace
