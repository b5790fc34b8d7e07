#include "pc/host/temp_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A temp folder of the test's own as TMPDIR, and the id of a process that has ended.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "temp-folder-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    temp_ = pattern;
    setenv("TMPDIR", temp_.c_str(), 1);
    ended_ = fork();
    if (ended_ == 0) _exit(0);
    waitpid(ended_, nullptr, 0);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    fs::remove_all(temp_);
  }
  // A folder as a run of that process would have named it.
  fs::path Folder(const std::string& prefix, const std::string& end) {
    const fs::path folder = temp_ / (prefix + std::to_string(ended_) + "-" + end);
    fs::create_directories(folder / "inside");
    return folder;
  }
  std::optional<std::string> Make() {
    std::string why;
    std::optional<std::string> made = pc::MakeTempFolder("trackdup-t-", &why);
    EXPECT_TRUE(made) << why;
    return made;
  }

  fs::path temp_;
  pid_t ended_ = 0;
};

// Another process that holds the folder's lock, as a live run does, until it is killed.
pid_t HoldLock(const fs::path& folder) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char held = 'n';
  if (read(ready[0], &held, 1) != 1 || held != 'y') held = 'n';
  close(ready[0]);
  close(ready[1]);
  return held == 'y' ? holder : -1;
}

void Stop(pid_t process) {
  kill(process, SIGKILL);
  waitpid(process, nullptr, 0);
}

// A run killed before it could remove its folder leaves it; the next folder of the same
// prefix clears it. A folder whose lock a process holds is a live run's, whatever process
// id its name carries (another PID namespace has ids of its own); nothing of another
// prefix or form goes.
TEST_F(TempFolderTest, AFolderNoRunHoldsGoesWhenTheNextIsMade) {
  const fs::path dead = Folder("trackdup-t-", "aaaaaa");
  const fs::path live = Folder("trackdup-t-", "bbbbbb");
  const fs::path other_form = temp_ / "trackdup-t-cccccc";
  const fs::path other_prefix = Folder("trackdup-u-", "dddddd");
  fs::create_directories(other_form);
  const pid_t holder = HoldLock(live);
  ASSERT_GT(holder, 0);

  std::optional<std::string> made = Make();
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::path(*made).filename().string().starts_with("trackdup-t-" + std::to_string(getpid()) + "-"));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live / "inside")) << "its run holds the lock";
  EXPECT_TRUE(fs::exists(other_form));
  EXPECT_TRUE(fs::exists(other_prefix));

  Stop(holder);
  std::optional<std::string> next = Make();
  EXPECT_FALSE(fs::exists(live)) << "its run has ended";
  EXPECT_TRUE(next && fs::exists(*made)) << "this process's own folder is live while it lasts";

  // Another process clearing the temp folder sees this one's folders live too.
  const pid_t other = fork();
  if (other == 0) {
    std::string why;
    _exit(pc::MakeTempFolder("trackdup-t-", &why) ? 0 : 1);
  }
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(*made) && fs::exists(*next));
}

// Root could remove anyone's folder: only the user's own go.
TEST_F(TempFolderTest, AFolderOfAnotherUserStays) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const fs::path others = Folder("trackdup-t-", "eeeeee");
  ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(Make());
  EXPECT_TRUE(fs::exists(others / "inside"));
}

}  // namespace
