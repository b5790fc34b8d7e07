// Start-up, the screen skeleton, the menu loop and exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pc/pc.h"
#include "shell/trackdup_main.h"
#include "support/copier.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

using namespace harness::attribute;

// The same two-step exit as in the settings tests: the second Esc has to meet the prompt, since
// another key there returns to the menu.
const char* const kLeave = "key esc\nexpect \"Press <Esc> to DOS , <Enter> to menu.\"\nkey esc\n";

TEST(StartUp, WithoutConfigurationFileShowsMessageAndEndsWithZero) {
  // Without read_only the file is missing; with it the file exists but lacks write permission.
  // Both must give the same message, so a file that can be read but not written counts as not
  // found.
  for (bool read_only : {false, true}) {
    PcHarness h({.write_config = read_only});
    if (read_only) chmod(h.CPath("TRDUP.CFG").c_str(), 0444);
    pc::RunResult result = h.Run();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(h.pc().video().ScreenText(), "Configation file (TRDUP.CFG) not found!\n") << "read-only: " << read_only;
    EXPECT_EQ(h.Attribute(1, 1), 0x07) << "nothing drawn in the program's colours";
  }
}

TEST(StartUp, LowerCaseFileNameIsTheSameFile) {
  // The harness's own upper-case file is switched off, so start-up succeeds only if the lower-case
  // name is matched.
  PcHarness h({.script = kLeave, .write_config = false});
  PcHarness::WriteFile(h.CPath("trdup.cfg"), harness::DefaultConfigFile());
  EXPECT_EQ(h.Run().exit_code, 0);
  EXPECT_NE(h.pc().video().ScreenText(), "Configation file (TRDUP.CFG) not found!\n");
}

TEST(Skeleton, RowsShowTheirTextsInTheirColours) {
  // RunUntilWaiting leaves the program at its first wait for a key, so the screen is examined
  // while it is still up.
  PcHarness h;
  h.RunUntilWaiting();
  EXPECT_EQ(h.Text(30, 1, 19), "** Trackdup V5.1 **");
  EXPECT_EQ(h.Attribute(30, 1), kWhiteOnBlue);
  // The high four bits of an attribute are the background and the low four the text colour.
  // Shifting by 4 checks the band without fixing the text colour: 1 is blue, 7 light grey.
  EXPECT_EQ(h.Attribute(1, 1) >> 4, 1) << "row 1 is a blue band";
  // Checks that something stands there, not what it says.
  EXPECT_NE(h.Text(5, 2, 10), std::string(10, ' ')) << "credit line from column 5";
  EXPECT_EQ(h.Attribute(5, 2), kWhiteOnBlue);
  EXPECT_EQ(h.Text(1, 2, 4), "    ");
  EXPECT_EQ(h.Text(9, 3, 53), "Copy   Source   Target   Verify   Side   Range   Temp");
  EXPECT_EQ(h.Attribute(9, 3), kWhiteOnCyan) << "Copy is highlighted at start";
  EXPECT_EQ(h.Attribute(16, 3), kBlackOnCyan);
  // The two outermost columns show that the bands reach both edges of the screen.
  for (int column : {1, 80}) {
    EXPECT_EQ(h.Attribute(column, 3), kBlackOnCyan);
    EXPECT_EQ(h.Attribute(column, 24), kBlackOnCyan);
    EXPECT_EQ(h.Attribute(column, 4) >> 4, 7);
    EXPECT_EQ(h.Attribute(column, 23) >> 4, 7);
    EXPECT_EQ(h.Attribute(column, 25) >> 4, 1);
  }
  EXPECT_EQ(h.Text(5, 25, 10), "Start copy");
  EXPECT_EQ(h.Attribute(5, 25), kWhiteOnBlue);
  EXPECT_EQ(h.Attribute(1, 4), kBlackOnGrey);
  EXPECT_FALSE(h.pc().video().cursor_visible());
}

// highlighted_column is where the expected item begins in row 3. "Copy" starts at 9 and takes 4
// columns plus 3 blanks, so "Source" starts at 16.
struct MenuCase {
  const char* keys;
  int highlighted_column;
  const char* help;
};

TEST(MenuLoop, ArrowsMoveAndWrapBothWays) {
  // There are seven items, so seven steps right come back to Copy and one step left from Copy
  // lands on the last item, at column 58. Keys without a meaning here, x and up, must leave both
  // highlight and help text alone.
  const MenuCase cases[] = {
      {"key left\n", 58, "Enter path and filename of temp-file"},
      {"key right\n", 16, "Select source driver"},
      {"key right\nkey right\n", 25, "Select target driver"},
      {"key right\nkey right\nkey right\n", 34, "Verify when formatting"},
      {"key left\nkey left\n", 50, "No. of track for copy"},
      {"key left\nkey left\nkey left\n", 43, "Select side(s) for copy"},
      {"key left\nkey right\n", 9, "Start copy"},
      {"key right\nkey right\nkey right\nkey right\nkey right\nkey right\nkey right\n", 9, "Start copy"},
      {"key x\nkey up\n", 9, "Start copy"},
  };
  for (const MenuCase& c : cases) {
    PcHarness h({.script = c.keys});
    h.RunUntilWaiting();
    EXPECT_EQ(h.Attribute(c.highlighted_column, 3), kWhiteOnCyan) << c.keys;
    EXPECT_EQ(h.Text(5, 25, static_cast<int>(std::string(c.help).size())), c.help) << c.keys;
    int highlighted = 0;
    // Counts the highlighted items over all seven starting columns, so an item that kept its
    // highlight after the move is caught.
    for (int column : {9, 16, 25, 34, 43, 50, 58}) highlighted += h.Attribute(column, 3) == kWhiteOnCyan;
    EXPECT_EQ(highlighted, 1) << c.keys;
  }
}

TEST(MenuLoop, EscAsksAndAnyOtherKeyReturnsWithTheSameCommand) {
  for (const char* other : {"enter", "space", "x", "left"}) {
    // Moving to Source first makes a return to the same command differ from a fresh start at Copy.
    // The "left" case also shows that the key is used up by the prompt: passed on to the menu, it
    // would move the highlight to Copy.
    PcHarness h({.script = std::string("key right\nkey esc\nexpect \"Press <Esc> to DOS , <Enter> to menu.\"\n") +
                           "key " + other + "\n"});
    h.RunUntilWaiting();
    EXPECT_EQ(h.Row(24), std::string(80, ' ')) << other;
    EXPECT_EQ(h.Attribute(16, 3), kWhiteOnCyan) << "Source stays highlighted after " << other;
    EXPECT_EQ(h.Text(5, 25, 20), "Select source driver");
  }
}

TEST(MenuLoop, EscEscLeavesWithTheMachineRestored) {
  PcHarness h({.script = kLeave});
  uint16_t vector_offset = 0, vector_segment = 0;
  pc::RunResult result = h.RunProgram([&](const std::vector<std::string>& args) {
    // An interrupt vector takes four bytes, offset first, so INT 1Bh, the Ctrl-Break vector, lies
    // at 0x6C with its segment at 0x6E. Both words are read before TrackdupMain starts, to have
    // the values that must be back in place after exit.
    vector_offset = pc::ReadWord(0, 0x1B * 4);
    vector_segment = pc::ReadWord(0, 0x1B * 4 + 2);
    return TrackdupMain(args);
  });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(h.pc().video().ScreenText(), "");
  EXPECT_EQ(h.Attribute(1, 1), 0x07) << "light grey on black";
  EXPECT_EQ(h.Attribute(80, 25), 0x07);
  EXPECT_TRUE(h.pc().video().cursor_visible());
  EXPECT_EQ(h.pc().memory().Word(0x1B * 4), vector_offset);
  EXPECT_EQ(h.pc().memory().Word(0x1B * 4 + 2), vector_segment);
  EXPECT_EQ(h.pc().memory().Word(0x20D), 0x1202);
}

TEST(MenuLoop, CtrlBreakHasNoEffect) {
  PcHarness h({.script = std::string("key ctrl-break\nkey right\nexpect \"Select source driver\"\nkey ctrl-break\n") + kLeave});
  pc::RunResult result = h.Run();
  // A script that did not fail shows that the right arrow after the first Ctrl-Break still reached
  // the menu. The second Ctrl-Break then comes on a moved highlight, and the normal exit must
  // still work.
  EXPECT_FALSE(result.script_failed);
  EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
