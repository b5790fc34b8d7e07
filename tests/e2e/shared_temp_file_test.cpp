// Two runs in one folder with the temp file at C:\TRACKDUP.TMP: while the first waits at the
// target prompt with its source in the temp file, the file stays the first run's, so the
// second is told "Error in temp file!" and the first's copy is its own source, whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

using harness::PcHarness;

TEST(SharedTempFile, ASecondRunCannotTakeTheFirstRunsTempFileBetweenItsPhases) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string folder = e2e::MakeFolder();
  std::filesystem::create_directory(folder + "/tmp");
  fixtures::WriteRawImage(folder + "/a.img", fixtures::Format::k1440K);
  fixtures::WriteImdImage(folder + "/b.imd", fixtures::Format::k1440K);
  PcHarness::WriteFile(folder + "/TRDUP.CFG", harness::StartSettings{.target_drive = 'B', .source_type = "Auto",
                                                                      .target_type = "1.4M",
                                                                      .temp_path = "C:\\TRACKDUP.TMP"}
                                                  .ConfigFile());
  // No EMS: most of the disk goes through the temp file.
  const std::string binary = e2e::ShellQuote(TRACKDUP_BINARY) + " --ems none";
  e2e::TmuxSession first("cd " + e2e::ShellQuote(folder) + " && TMPDIR=tmp " + binary +
                         " --drive-a a.img --drive-b a-copy.img,new; sleep 60");
  ASSERT_TRUE(first.started());
  for (const char* prompt : {"Start copy", "Insert the source disk and press a key"}) {
    ASSERT_TRUE(first.WaitFor(prompt)) << first.Capture();
    first.SendKeys("Enter");
  }
  ASSERT_TRUE(first.WaitFor("Insert the target disk and press a key")) << first.Capture();

  PcHarness::WriteFile(folder + "/second.txt", harness::Answer("Start copy") +
                                                   harness::Answer("Insert the source disk and press a key") +
                                                   harness::Answer("Error in temp file!") +
                                                   "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
  e2e::ProcessResult second = e2e::RunIn(
      folder, "TMPDIR=tmp " + binary + " --screen none --drive-a b.imd --drive-b b-copy.img,new --script second.txt");
  EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/b-copy.img"));

  first.SendKeys("Enter");
  ASSERT_TRUE(first.WaitFor("Start copy")) << first.Capture();
  const std::string copy = folder + "/a-copy.img";
  for (int tenth = 0; tenth < 100 && !(std::filesystem::exists(copy) && std::filesystem::file_size(copy) == 1474560);
       ++tenth)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(PcHarness::ReadFile(copy) == PcHarness::ReadFile(folder + "/a.img")) << "the first run's copy is its own";
  first.SendKeys("Escape");
  ASSERT_TRUE(first.WaitFor("Press <Esc> to DOS")) << first.Capture();
  first.SendKeys("Escape");
  first.Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
