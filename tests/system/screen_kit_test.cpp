// The screen and keyboard kit, run on the PC with scripted keys.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "shell/screen_kit.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

// Runs the kit's calls inside an emulated PC whose key presses come from a script, then checks the
// screen cells, the cursor and the key codes handed back. Each test passes its calls as a lambda
// to RunProgram; text, attributes and cursor state read after it returns are what the program left
// behind. Columns and rows count from 1, and an attribute holds the background in its high digit
// and the text colour in its low one.
TEST(PollKey, GivesTheScanCodeOnceAndNoneWhenEmpty) {
  PcHarness h({.script = "key enter\nkey esc\n"});
  std::vector<int> seen;
  h.RunProgram([&](const std::vector<std::string>&) {
    for (int i = 0; i < 3; ++i) seen.push_back(PollKey());
    return 0;
  });
  EXPECT_EQ(seen, (std::vector<int>{key::kEnter, key::kEsc, key::kNone}));
}

TEST(PollKey, LeavesTheBufferAloneWhenNothingWaits) {
  // The script holds x back until "ready" is on screen, so the first poll meets an empty buffer.
  PcHarness h({.script = "expect \"ready\"\nkey x\n"});
  int before = -1, key_read = -1;
  h.RunProgram([&](const std::vector<std::string>&) {
    before = PollKey();
    pc::WriteText("ready");
    key_read = pc::ReadKey();
    return 0;
  });
  EXPECT_EQ(before, key::kNone);
  EXPECT_EQ(key_read, 'x');
}

// An arrow arrives as a zero followed by its scan code. The wait takes just the zero, so the next
// ReadKey returns the code.
TEST(ShowMessageAndWait, ReturnsAfterAnArrowWhoseScanCodeStaysPending) {
  PcHarness h({.script = "expect \"Wait here\"\nkey left\n"});
  int pending = -1;
  h.RunProgram([&](const std::vector<std::string>&) {
    ShowMessageAndWait("Wait here");
    pending = pc::ReadKey();
    return 0;
  });
  EXPECT_EQ(pending, key::kLeft);
  EXPECT_EQ(h.Text(5, 25, 9), std::string(9, ' ')) << "the field is cleared after the key";
}

TEST(ShowMessageAndWait, BlanksOnlyTheTwentyFourCellField) {
  // These 51 characters fill columns 5 to 55; the field ends at column 28, so the last 27 must
  // survive from column 29 on.
  const std::string long_text = "A message that runs well past the twenty-four cells";
  PcHarness h({.script = "expect \"twenty-four\"\nkey enter\n"});
  h.RunProgram([&](const std::vector<std::string>&) {
    ShowMessageAndWait(long_text);
    return 0;
  });
  EXPECT_EQ(h.Text(5, 25, 24), std::string(24, ' '));
  EXPECT_EQ(h.Text(29, 25, static_cast<int>(long_text.size()) - 24), long_text.substr(24));
  EXPECT_EQ(h.Attribute(5, 25), 0x1F);
}

TEST(ClearRows, BlankColumnsOneTo79AndLeaveTheirColours) {
  PcHarness h;
  h.RunProgram([&](const std::vector<std::string>&) {
    SetColours(colour::kLightGrey, colour::kRed);
    // Filling the last cell of row 25 would scroll the screen, hence 79 and not 80.
    WriteAt(1, 24, std::string(80 + 79, 'x'));  // row 24 whole, row 25 but its last cell
    ClearStatusRow();
    WriteAt(1, 25, "k");  // no colour change: black on blue
    ClearPromptRow();
    return 0;
  });
  EXPECT_EQ(h.Text(1, 25, 79), "k" + std::string(78, ' '));
  EXPECT_EQ(h.Attribute(1, 25), 0x10);
  EXPECT_EQ(h.Text(1, 24, 80), std::string(79, ' ') + "x") << "column 80 is not touched";
  EXPECT_EQ(h.Attribute(40, 24), 0x30);
  EXPECT_EQ(h.Attribute(80, 24), 0x74);
}

TEST(ChoiceColours, WhiteOnlyForTheCurrentChoice) {
  PcHarness h;
  h.RunProgram([&](const std::vector<std::string>&) {
    DialogChoice = 2;
    for (int choice : {1, 2, 9}) {
      ChoiceColours(choice);
      WriteAt(choice, 1, "c");
    }
    return 0;
  });
  EXPECT_EQ(h.Attribute(1, 1), 0x30);
  EXPECT_EQ(h.Attribute(2, 1), 0x3F);
  EXPECT_EQ(h.Attribute(9, 1), 0x30);
}

TEST(Cursor, HideAndShowSetTheShape) {
  PcHarness h;
  // Starts as true so that the check fails unless HideCursor really took effect.
  bool hidden_visible = true;
  h.RunProgram([&](const std::vector<std::string>&) {
    HideCursor();
    hidden_visible = h.pc().video().cursor_visible();
    ShowCursor();
    return 0;
  });
  EXPECT_FALSE(hidden_visible);
  EXPECT_TRUE(h.pc().video().cursor_visible());
}

}  // namespace
