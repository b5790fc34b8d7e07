// The files the copier replaces through DOS (TRDUP.CFG at the exit, a TD file on a save)
// stay whole under kills at any moment of the replacement and under two runs leaving at
// once: the old file or the new one is there, never neither, in the form the user gave it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using harness::PcHarness;

const std::string kLeave = "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n";

// The program started in `folder` with `args`, its output thrown away.
pid_t Start(const std::string& folder, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(TRACKDUP_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TRACKDUP_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // The files written beside another under a name DOS made up (eight hex digits): a
  // killed run leaves its own.
  std::set<std::string> WorkingFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename();
      if (name.size() == 8 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos) names.insert(name);
    }
    return names;
  }

  // Starts the program and kills it at a random moment around the replacement: once its
  // beside file is there, after a few microseconds more or less; now and then before.
  void StartAndKillAtRandom(const std::vector<std::string>& args, std::mt19937& random) {
    const std::set<std::string> before = WorkingFiles();
    const pid_t pid = Start(folder_, args);
    const bool early = random() % 8 == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!early && WorkingFiles() == before && std::chrono::steady_clock::now() < deadline &&
           waitpid(pid, nullptr, WNOHANG) == 0) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (early ? 6000 : 400)));
    kill(pid, SIGKILL);
    Wait(pid);
  }

  std::string folder_;
};

TEST_F(FileReplacementTest, TrdupCfgKilledAtAnyMomentOfItsReplacementIsTheOldOrTheNew) {
  const std::string settings = harness::StartSettings{}.ConfigFile();
  PcHarness::WriteFile(Path("leave.txt"), kLeave);
  struct Case {
    const char* what;
    const char* host_name;  // where the bytes are
    const char* link;       // TRDUP.CFG as a link to them, or ""
  } cases[] = {{"plain", "TRDUP.CFG", ""}, {"lower case", "trdup.cfg", ""}, {"symlink", "conf/settings", "TRDUP.CFG"}};
  std::mt19937 random(25);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(Path("conf"));
    PcHarness::WriteFile(Path(c.host_name), settings);
    if (*c.link) fs::create_symlink("conf/settings", Path(c.link));
    for (int run = 0; run < 150; ++run) {
      StartAndKillAtRandom({"--screen", "none", "--script", "leave.txt"}, random);
      ASSERT_EQ(PcHarness::ReadFile(Path(c.host_name)), settings) << "run " << run;
      if (*c.link) {
        ASSERT_TRUE(fs::is_symlink(Path(c.link))) << "run " << run;
      }
    }
    const std::set<std::string> left_by_kills = WorkingFiles();
    const int status = Wait(Start(folder_, {"--screen", "none", "--script", "leave.txt"}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(PcHarness::ReadFile(Path(c.host_name)), settings);
    EXPECT_EQ(WorkingFiles(), left_by_kills) << "a run that ends leaves nothing beside it";
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename() != "leave.txt") fs::remove_all(entry.path());
  }
}

TEST_F(FileReplacementTest, ATdFileKilledAtAnyMomentOfItsReplacementIsTheOldOrTheNew) {
  fixtures::WriteRawImage(Path("disk.img"), fixtures::Format::k720K);
  const int first = Wait(Start(folder_, {"save", "disk.img", "floppy.td"}));
  ASSERT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 0);
  const std::string image = PcHarness::ReadFile(Path("floppy.td"));
  // The menu's image write onto the file the save made: the same bytes again.
  PcHarness::WriteFile(Path("TRDUP.CFG"), harness::StartSettings{.source_drive = 'A', .target_drive = 'F',
                                                                 .source_type = "Auto", .target_type = "Auto",
                                                                 .target_file = "C:\\FLOPPY.TD"}
                                               .ConfigFile());
  PcHarness::WriteFile(Path("save.txt"),
                       harness::Answer("Start copy") + harness::Answer("Insert the source disk and press a key") + kLeave);
  std::mt19937 random(24);
  for (int run = 0; run < 150; ++run) {
    StartAndKillAtRandom({"--screen", "none", "--drive-a", "disk.img,ro", "--script", "save.txt"}, random);
    ASSERT_EQ(PcHarness::ReadFile(Path("floppy.td")), image) << "run " << run;
  }
}

// A save writes its archive beside the target under a name no file had: a user's file of
// the name the working file once had stays, even when it is the disk being saved.
TEST_F(FileReplacementTest, ASaveTakesNoFileBesideItsTarget) {
  fixtures::WriteRawImage(Path("disk1.$$$"), fixtures::Format::k720K);
  const std::string disk = PcHarness::ReadFile(Path("disk1.$$$"));
  fs::create_directories(Path("a"));
  PcHarness::WriteFile(Path("a/disk1.$$$"), "notes");
  for (const char* target : {"a/disk1.td", "disk1.td"}) {
    SCOPED_TRACE(target);
    const int status = Wait(Start(folder_, {"save", "disk1.$$$", target}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(fs::file_size(Path(target)), 737280u);
  }
  EXPECT_EQ(PcHarness::ReadFile(Path("disk1.$$$")), disk);
  EXPECT_EQ(PcHarness::ReadFile(Path("a/disk1.$$$")), "notes");
  EXPECT_TRUE(WorkingFiles().empty());
}

// A save job killed before its end leaves nothing at its target's name, and its private
// folder beside goes at the next save there; a file with something in it is never replaced.
TEST_F(FileReplacementTest, ASaveJobKilledBeforeItsEndLeavesNoFileAtItsName) {
  fixtures::WriteRawImage(Path("disk.img"), fixtures::Format::k720K);
  const auto private_folders = [&] {
    int found = 0;
    for (const auto& entry : fs::directory_iterator(folder_))
      found += entry.path().filename().string().starts_with(".trackdup-save-");
    return found;
  };
  pid_t save = Start(folder_, {"save", "disk.img", "out.td", "--drive-speed", "authentic", "--clock", "host"});
  while (private_folders() == 0 && waitpid(save, nullptr, WNOHANG) == 0) {
  }
  kill(save, SIGKILL);
  Wait(save);
  EXPECT_FALSE(fs::exists(Path("out.td")));
  const int rerun = Wait(Start(folder_, {"save", "disk.img", "out.td"}));
  EXPECT_TRUE(WIFEXITED(rerun) && WEXITSTATUS(rerun) == 0);
  EXPECT_GT(fs::file_size(Path("out.td")), 737280u);
  EXPECT_EQ(private_folders(), 0);
  PcHarness::WriteFile(Path("mine.td"), "x");
  const int refused = Wait(Start(folder_, {"save", "disk.img", "mine.td"}));
  EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 2);
  EXPECT_EQ(PcHarness::ReadFile(Path("mine.td")), "x");
}

TEST_F(FileReplacementTest, TwoRunsLeavingAtOnceKeepTrdupCfg) {
  const std::string settings = harness::StartSettings{}.ConfigFile();
  PcHarness::WriteFile(Path("TRDUP.CFG"), settings);
  PcHarness::WriteFile(Path("leave.txt"), kLeave);
  for (int pair = 0; pair < 100; ++pair) {
    pid_t a = Start(folder_, {"--screen", "none", "--script", "leave.txt"});
    pid_t b = Start(folder_, {"--screen", "none", "--script", "leave.txt"});
    Wait(a);
    Wait(b);
    ASSERT_EQ(PcHarness::ReadFile(Path("TRDUP.CFG")), settings) << "pair " << pair;
  }
}

}  // namespace
