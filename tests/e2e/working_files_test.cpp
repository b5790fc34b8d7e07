// A run's working files do not outlive it: stopped while "Disk full!" is shown, by the end
// of its script, by SIGTERM or by a closed terminal, it leaves neither the part of the
// image it wrote nor its temp file on C:, and every file of the user's stays.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

using harness::PcHarness;
namespace fs = std::filesystem;

// A 1.44M disk saved to C:\FLOPPY.TD with the temp file C:\TRACKDUP.TMP, where C: is a
// folder of 500 KB: the image cannot fit.
std::string MakeFullDiskRun() {
  const std::string folder = e2e::MakeFolder();
  fs::create_directories(folder + "/c");
  fs::create_directories(folder + "/tmp");
  fixtures::WriteRawImage(folder + "/source.img", fixtures::Format::k1440K);
  PcHarness::WriteFile(folder + "/c/TRDUP.CFG",
                       harness::StartSettings{.target_drive = 'F', .source_type = "1.4M", .target_type = "1.4M",
                                              .temp_path = "C:\\TRACKDUP.TMP", .target_file = "C:\\FLOPPY.TD"}
                           .ConfigFile());
  PcHarness::WriteFile(folder + "/c/FLOPPY.$$$", "the user's notes");
  return folder;
}

const char* const kProgramArguments = " --mount C=c,size=500 --drive-a source.img";

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

void ExpectOnlyTheUsersFiles(const std::string& folder) {
  EXPECT_EQ(Names(folder + "/c"), (std::set<std::string>{"FLOPPY.$$$", "TRDUP.CFG"}));
  EXPECT_EQ(PcHarness::ReadFile(folder + "/c/FLOPPY.$$$"), "the user's notes");
}

TEST(WorkingFiles, NoneIsLeftWhenTheScriptEndsAtDiskFull) {
  const std::string folder = MakeFullDiskRun();
  PcHarness::WriteFile(folder + "/keys.txt",
                       "expect \"Start copy\"\nkey enter\nexpect \"Insert the source disk and press a key\"\n"
                       "key enter\nexpect \"Disk full!\"\n");
  const e2e::ProcessResult run = e2e::RunIn(
      folder, e2e::ShellQuote(TRACKDUP_BINARY) + kProgramArguments + " --screen none --script keys.txt --dump-screen screen.txt");
  ASSERT_NE(PcHarness::ReadFile(folder + "/screen.txt").find("Disk full!"), std::string::npos) << run.err;
  ExpectOnlyTheUsersFiles(folder);
  fs::remove_all(folder);
}

TEST(WorkingFiles, NoneIsLeftWhenTheRunIsStoppedAtDiskFull) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  for (int signal_number : {SIGTERM, 0}) {  // 0: the terminal is closed
    SCOPED_TRACE(signal_number);
    const std::string folder = MakeFullDiskRun();
    const std::string program = "echo $$ >pid; exec " + e2e::ShellQuote(TRACKDUP_BINARY) + kProgramArguments;
    e2e::TmuxSession session("cd " + e2e::ShellQuote(folder) + " && TMPDIR=" + e2e::ShellQuote(folder + "/tmp") +
                             " sh -c " + e2e::ShellQuote(program) + "; sleep 60");
    ASSERT_TRUE(session.started());
    for (const char* prompt : {"Start copy", "Insert the source disk and press a key"}) {
      ASSERT_TRUE(session.WaitFor(prompt)) << session.Capture();
      session.SendKeys("Enter");
    }
    ASSERT_TRUE(session.WaitFor("Disk full!")) << session.Capture();
    const pid_t pid = std::stoi(PcHarness::ReadFile(folder + "/pid"));
    if (signal_number == 0) {
      session.Close();
    } else {
      kill(pid, signal_number);
    }
    for (int tenth = 0; tenth < 100 && kill(pid, 0) == 0; ++tenth)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(kill(pid, 0), 0) << "the run ended";
    ExpectOnlyTheUsersFiles(folder);
    fs::remove_all(folder);
  }
}

}  // namespace
