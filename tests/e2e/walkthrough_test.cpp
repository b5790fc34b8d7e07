// A newcomer's first run, in a real terminal: the demo starts with its two disks, Enter on
// Copy copies drive A: to the blank disk in B:, Esc Esc leaves, and mtools reads the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

bool Installed(const char* command) {
  return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Walkthrough, DemoCopiesDriveAToTheBlankDiskInBAndMtoolsReadsTheCopy) {
  if (!Installed("tmux")) GTEST_SKIP() << "tmux is not installed";
  if (!Installed("mformat") || !Installed("mdir")) GTEST_SKIP() << "mtools is not installed";
  const std::string folder = e2e::MakeFolder();
  const std::string demo = folder + "/demo";
  // The demo as the README starts it, with the built binary and no waiting on the drives.
  e2e::TmuxSession session("TRACKDUP_BINARY=" + e2e::ShellQuote(TRACKDUP_BINARY) +
                           " TRACKDUP_DEMO_DIR=" + e2e::ShellQuote(demo) + " " +
                           e2e::ShellQuote(std::string(TRACKDUP_SOURCE_DIR) + "/scripts/demo.sh") +
                           " --drive-speed instant; echo \"exit status $?\"; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("Start copy")) << session.Capture();
  EXPECT_FALSE(std::filesystem::exists(demo + "/copy.img")) << "drive B: starts with a new blank disk";

  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Insert the source disk and press a key")) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Insert the target disk and press a key")) << session.Capture();
  session.SendKeys("Enter");
  // The menu's help line comes back once the whole copy is written.
  ASSERT_TRUE(session.WaitFor("Start copy")) << session.Capture();
  const std::string after_copy = session.Capture();
  const std::string cells = harness::TrackMapCells(after_copy);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 'W'), 160) << "every track of 80 cylinders written\n" << after_copy;
  EXPECT_EQ(cells.find_first_not_of("W "), std::string::npos) << after_copy;

  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("Press <Esc> to DOS , <Enter> to menu.")) << session.Capture();
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("exit status 0")) << session.Capture();

  const std::string list = "MTOOLS_SKIP_CHECK=1 mdir -i ";
  e2e::ProcessResult source = e2e::RunIn(demo, list + "source.img ::");
  e2e::ProcessResult copy = e2e::RunIn(demo, list + "copy.img ::");
  ASSERT_EQ(copy.exit_status, 0) << copy.err;
  for (const char* name : {"README   TXT", "AUTOEXEC BAT", "CONFIG   SYS", "LETTER   TXT"})
    EXPECT_NE(copy.out.find(name), std::string::npos) << name << " is missing from the copy:\n" << copy.out;
  EXPECT_EQ(copy.out, source.out);
  EXPECT_EQ(harness::PcHarness::ReadFile(demo + "/copy.img"), harness::PcHarness::ReadFile(demo + "/source.img"))
      << "every track of the copy holds the source's bytes";
  std::filesystem::remove_all(folder);
}

}  // namespace
