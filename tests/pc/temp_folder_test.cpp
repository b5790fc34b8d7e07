#include "pc/host/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A run killed before it could remove its folder leaves it; the next folder of the same
// prefix clears what ended runs left, and nothing of a run still going or of anyone else.
TEST(TempFolderTest, AFolderOfARunThatEndedGoesWhenTheNextIsMade) {
  std::string pattern = (fs::temp_directory_path() / "temp-folder-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path temp = pattern;
  setenv("TMPDIR", temp.c_str(), 1);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  for (const std::string& name : {"trackdup-t-" + std::to_string(ended) + "-aaaaaa",
                                 "trackdup-t-" + std::to_string(getpid()) + "-bbbbbb", std::string("trackdup-t-cccccc"),
                                 "trackdup-u-" + std::to_string(ended) + "-dddddd"})
    fs::create_directories(temp / name / "inside");

  std::string why;
  std::optional<std::string> made = pc::MakeTempFolder("trackdup-t-", &why);
  ASSERT_TRUE(made) << why;
  EXPECT_TRUE(fs::path(*made).filename().string().starts_with("trackdup-t-" + std::to_string(getpid()) + "-"));
  EXPECT_FALSE(fs::exists(temp / ("trackdup-t-" + std::to_string(ended) + "-aaaaaa")));
  EXPECT_TRUE(fs::exists(temp / ("trackdup-t-" + std::to_string(getpid()) + "-bbbbbb")));
  EXPECT_TRUE(fs::exists(temp / "trackdup-t-cccccc"));
  EXPECT_TRUE(fs::exists(temp / ("trackdup-u-" + std::to_string(ended) + "-dddddd")));
  unsetenv("TMPDIR");
  fs::remove_all(temp);
}

}  // namespace
