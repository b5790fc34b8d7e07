// The terminal front end in a real terminal: the screen shows, the menu moves, Esc Esc leaves
// and the terminal is given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

TEST(Terminal, MenuMovesAndEscEscGivesTheTerminalBack) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  std::string folder = e2e::MakeFolder();
  std::ofstream(folder + "/TRDUP.CFG", std::ios::binary) << harness::DefaultConfigFile();
  e2e::TmuxSession session("cd " + e2e::ShellQuote(folder) + " && " + e2e::ShellQuote(TRACKDUP_BINARY) +
                           "; echo \"exit status $?\"; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("** Trackdup V5.1 **")) << session.Capture();
  EXPECT_TRUE(session.WaitFor("Start copy")) << session.Capture();
  EXPECT_NE(session.Capture().find("╔"), std::string::npos) << "box drawing in its glyphs";
  session.SendKeys("Right");
  EXPECT_TRUE(session.WaitFor("Select source driver")) << session.Capture();
  session.SendKeys("Left Left");
  EXPECT_TRUE(session.WaitFor("Enter path and filename of temp-file")) << session.Capture();
  session.SendKeys("Escape");
  EXPECT_TRUE(session.WaitFor("Press <Esc> to DOS , <Enter> to menu.")) << session.Capture();
  session.SendKeys("Escape");
  EXPECT_TRUE(session.WaitFor("exit status 0")) << session.Capture();
  EXPECT_EQ(session.Capture().find("Trackdup V5.1"), std::string::npos) << "the program's screen is gone";
  std::filesystem::remove_all(folder);
}

}  // namespace
