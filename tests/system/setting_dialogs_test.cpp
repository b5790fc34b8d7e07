// The Verify, Side, Range and Temp commands, driven through the menu with scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/copier.h"
#include "support/dialog_runs.h"

namespace {

using harness::ExpectRowsCleared, harness::Padded, harness::TypeLine;
using harness::PcHarness;
using harness::StartSettings;

using namespace harness::attribute;

// Each of these fragments walks from the menu entry where a run starts to one command and stops at
// its first question. The expect lines make a wrong turn visible before more keys are sent, and a
// test appends its own keys to the end. The menu is a ring: one left from the starting entry
// reaches the temp-file command, so the later entries are approached backwards. Moving a menu
// entry means changing the arrow counts here.
const std::string kVerify =
    "key right\nkey right\nkey right\nexpect \"Verify when formatting\"\nkey enter\nexpect \"Disk verify :\"\n";
const std::string kSide = "key left\nkey left\nkey left\nexpect \"Select side(s)\"\nkey enter\nexpect \"Select side :\"\n";
// This continues kSide. At "Double or Single" the right arrow picks Single and Enter opens the
// second question, so it works only while Double is still current.
const std::string kSideNumber = "key right\nkey enter\nexpect \"Select side : 0 or 1\"\n";
const std::string kRange = "key left\nkey left\nexpect \"No. of track for copy\"\nkey enter\n";
const std::string kSourceFileLine = "key right\nexpect \"Select source driver\"\nkey enter\n"
                                    "expect \"Select source drive :\"\nkey left\nkey enter\nexpect \"Enter the filename : \"\n";
const std::string kTargetFileLine = "key right\nkey right\nexpect \"Select target driver\"\nkey enter\n"
                                    "expect \"Select target drive :\"\nkey left\nkey enter\nexpect \"Enter the filename : \"\n";
const std::string kTemp = "key left\nexpect \"Enter path and filename of temp-file\"\nkey enter\n"
                          "expect \"Enter path and filename for temp-file : \"\n";

// The current choice is recognised by its colour: white holds the column where it must start and
// black the column of the other one. Prompts begin in column 5 and "Disk verify : " has 14
// characters, so Disable starts in column 19, and Enable in 30 after " or ". The same sum gives 19
// and 29 for Double and Single, and 19 and 24 for 0 and 1. Repeated arrows in one direction must
// stay on the end choice.
TEST(TwoWayChoices, ArrowsPickASideWithoutWrapping) {
  struct Case {
    std::string keys;
    int white, black;
  } cases[] = {
      {kVerify, 19, 30},
      {kVerify + "key right\n", 30, 19},
      {kVerify + "key right\nkey right\n", 30, 19},
      {kVerify + "key left\n", 19, 30},
      {kVerify + "key right\nkey left\nkey space\n", 19, 30},
      {kSide, 19, 29},
      {kSide + "key right\nkey right\n", 29, 19},
      {kSide + kSideNumber, 19, 24},
      {kSide + kSideNumber + "key right\nkey right\n", 24, 19},
      {kSide + kSideNumber + "key right\nkey left\nkey left\n", 19, 24},
  };
  for (const Case& c : cases) {
    // The scripts end without Enter or Esc, so the question is still on the screen when the
    // attributes are read.
    PcHarness h({.script = c.keys});
    RunFromUntilWaiting(h, {});
    EXPECT_EQ(h.Attribute(c.white, 24), kWhiteOnCyan) << c.keys << h.Dump();
    EXPECT_EQ(h.Attribute(c.black, 24), kBlackOnCyan) << c.keys << h.Dump();
  }
}

TEST(TwoWayChoices, PromptsStandOnRow24) {
  struct Case {
    std::string keys, prompt;
  } cases[] = {
      {kVerify, "Disk verify : Disable or Enable"},
      {kSide, "Select side : Double or Single"},
      {kSide + kSideNumber, "Select side : 0 or 1"},
  };
  // This helper needs its namespace spelled out, since its string arguments do not lead the
  // compiler to harness.
  for (const Case& c : cases) harness::ExpectPromptAfter(c.keys, c.prompt);
}

// The old value does not decide which choice is current: with "Enable " before, a bare Enter still
// gives "Disable". The blank in "Enable " belongs to the stored value and makes it as long as
// "Disable", so comparisons must keep it.
TEST(VerifyDialog, EnterTakesTheCurrentChoiceAndEscKeepsTheOldValue) {
  struct Case {
    std::string verify_before, keys, verify_after;
  } cases[] = {
      {"Enable ", "key enter\n", "Disable"},  // the left choice is current at the start
      {"Disable", "key right\nkey enter\n", "Enable "},
      {"Disable", "key right\nkey right\nkey enter\n", "Enable "},
      {"Enable ", "key left\nkey enter\n", "Disable"},
      {"Enable ", "key esc\n", "Enable "},
      {"Disable", "key right\nkey space\nkey esc\n", "Disable"},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = kVerify + c.keys});
    // The value before differs from the expected one in each Enter case, so a dialog that stored
    // nothing would fail.
    RunFromUntilWaiting(h, {.verify = c.verify_before});
    EXPECT_EQ(CopySettings.Verify.str(), c.verify_after) << c.keys;
    ExpectRowsCleared(h, "Verify when formatting");
  }
}

// Choosing Single stores nothing yet; the sides change only when the question "0 or 1" is answered
// too. Esc there drops the whole answer, so "Double" stays "Double" even though Single was
// entered. Both questions start at their left choice whatever was set before: "Side 1" followed by
// Enter becomes "Double".
TEST(SideDialog, OnlyTheLastEnterChangesTheSides) {
  struct Case {
    std::string sides_before, keys, sides_after;
  } cases[] = {
      {"Side 1", "key enter\n", "Double"},
      {"Double", kSideNumber + "key enter\n", "Side 0"},
      {"Double", kSideNumber + "key right\nkey enter\n", "Side 1"},
      {"Side 1", kSideNumber + "key right\nkey left\nkey enter\n", "Side 0"},
      {"Side 0", "key right\nkey esc\n", "Side 0"},
      {"Side 0", kSideNumber + "key right\nkey esc\n", "Side 0"},
      {"Double", kSideNumber + "key esc\n", "Double"},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = kSide + c.keys});
    RunFromUntilWaiting(h, {.sides = c.sides_before});
    EXPECT_EQ(CopySettings.Sides.str(), c.sides_after) << c.keys;
    ExpectRowsCleared(h, "Select side(s) for copy");
  }
}

// Turns a list of answers into keys, one typed line after another. Refused answers come first in
// the lists below, so the dialog has to ask again for the script to reach the last one.
std::string Lines(const std::vector<std::string>& lines) {
  std::string script;
  for (const std::string& line : lines) script += TypeLine(line);
  return script;
}

// In the second case "82" is above the bound, "100" has three digits, "-1", "5a" and " 5" contain
// something other than digits, and the empty line has none. Only "5" is taken. For the end, "7/"
// is refused and "70" accepted, which leaves 5 to 70. Both bounds are inclusive: 81 to 81 and 0 to
// 0 are valid ranges of one track.
TEST(RangeDialog, OnlyOneOrTwoDigitsWithinTheBoundsAreTaken) {
  struct Case {
    std::string source_type;
    std::vector<std::string> start_lines, end_lines;
    int start, end;
  } cases[] = {
      {"1.2M", {"81"}, {"81"}, 81, 81},
      {"1.2M", {"82", "100", "-1", "5a", "", " 5", "5"}, {"7/", "70"}, 5, 70},
      {"1.2M", {"05"}, {"4", "05"}, 5, 5},  // a leading zero counts; an end below the start does not
      {"1.2M", {"0"}, {"82", "0"}, 0, 0},
      {"Auto", {"42", "41"}, {"41"}, 41, 41},
      {"360K", {"0"}, {"42", "40"}, 0, 40},
  };
  for (const Case& c : cases) {
    // The highest track depends on the source type: 81 for 1.2M, 41 for the Auto and 360K cases. A
    // case with another type needs its bound added here.
    const std::string bound = c.source_type == "1.2M" ? "81" : "41";
    // The second question shows the accepted start as its lower bound, so start 5 on 1.2M must
    // give "<5-81>". This catches a wrong start before the end lines are typed, and shows that
    // "05" is displayed as 5.
    PcHarness h({.script = kRange + "expect \"Enter start track <0-" + bound + "> : \"\n" + Lines(c.start_lines) +
                           "expect \"Enter end track <" + std::to_string(c.start) + "-" + bound + "> : \"\n" +
                           Lines(c.end_lines)});
    // Neither 10 nor 20 is expected in any case, so a track number left unchanged cannot pass for
    // an accepted one.
    RunFromUntilWaiting(h, {.source_type = c.source_type, .start_track = 10, .end_track = 20});
    EXPECT_EQ(CopySettings.StartTrack, c.start) << c.source_type << " " << c.start_lines.front();
    EXPECT_EQ(CopySettings.EndTrack, c.end) << c.source_type << " " << c.start_lines.front();
    ExpectRowsCleared(h, "No. of track for copy");
  }
}

TEST(RangeDialog, NumbersAreTypedInBlackWithTheCursorShown) {
  // The last digit is typed without Enter, which keeps the end question open with the cursor in
  // it. The lone "7" before it was accepted without a leading zero.
  PcHarness h({.script = kRange + TypeLine("7") + "expect \"Enter end track <7-81> : \"\n" + harness::Type("1")});
  RunFromUntilWaiting(h, {});
  EXPECT_EQ(h.Row(24), Padded("    Enter end track <7-81> : 1"));
  EXPECT_EQ(h.Attribute(5, 24), kBlackOnCyan);
  EXPECT_EQ(h.Attribute(33, 24), kBlackOnCyan);
  EXPECT_TRUE(h.pc().video().cursor_visible());
}

// The starting path differs from the empty answer, so the check tells keeping the old path apart
// from storing an empty one. No key follows the line, so a message waiting for one would leave its
// row filled.
TEST(TempFileDialog, AnEmptyLineChangesNothingAndShowsNoMessage) {
  PcHarness h({.script = kTemp + TypeLine("")});
  RunFromUntilWaiting(h, {.temp_path = "D:\\OLD.TMP"});
  EXPECT_EQ(CopySettings.TempPath.str(), "D:\\OLD.TMP");
  ExpectRowsCleared(h, "Enter path and filename of temp-file");
}

TEST(TempFileDialog, APathInAMissingFolderIsAnErrorAndKeepsTheOldPath) {
  // D:\NODIR is not created beforehand, so the path fails on its folder and not on its name.
  PcHarness h({.script = kTemp + TypeLine("D:\\NODIR\\T.TMP")});
  RunFromUntilWaiting(h, {.temp_path = "D:\\OLD.TMP"});
  EXPECT_EQ(h.Text(5, 25, 23), "Path or filename error!");
  EXPECT_EQ(h.Attribute(5, 25), kWhiteOnBlue);

  // The first run stops at the message so that its text and colour can be read. The script is then
  // extended, not replaced, so the second run goes through the same keys and uses x to dismiss the
  // message. The starting settings must be passed again.
  h.setup().script += "expect \"Path or filename error!\"\nkey x\n";
  RunFromUntilWaiting(h, {.temp_path = "D:\\OLD.TMP"});
  EXPECT_EQ(CopySettings.TempPath.str(), "D:\\OLD.TMP");
  ExpectRowsCleared(h, "Enter path and filename of temp-file");
  // The failed attempt must not create the folder either.
  EXPECT_FALSE(PcHarness::Exists(h.DPath("NODIR")));
}

TEST(TempFileDialog, ACreatablePathIsTakenAndTheTestLeavesTheFileAsItWas) {
  // Enter is left out at first, so the colour and cursor are checked while the line is being
  // edited. The prompt has 40 characters from column 5, which puts the first typed one in column
  // 45.
  PcHarness h({.script = kTemp + harness::Type("C:\\WORK.TMP")});
  // The file has to be in place before the run, because its presence is what brings up the
  // overwrite question.
  PcHarness::WriteFile(h.CPath("WORK.TMP"), "old");
  RunFromUntilWaiting(h, {});
  EXPECT_EQ(h.Attribute(45, 24), kWhiteOnCyan) << "typed from column 45 in white";
  EXPECT_TRUE(h.pc().video().cursor_visible());

  h.setup().script += "key enter\nexpect \"Overwrite <Y/N>\"\nkey y\n";
  RunFromUntilWaiting(h, {});
  EXPECT_EQ(CopySettings.TempPath.str(), "C:\\WORK.TMP");
  EXPECT_EQ(PcHarness::ReadFile(h.CPath("WORK.TMP")), "old") << "a copy's temp file takes it, not the dialog";
  ExpectRowsCleared(h, "Enter path and filename of temp-file");
}

// The name of an existing file is taken only when the user says yes, and the file stays as
// it was until a copy makes its temp file there.
TEST(TempFileDialog, AnExistingFileIsTakenOnlyWhenTheUserSaysYes) {
  {
    // No answer is scripted in this block, so the run waits at the question and both rows can be
    // examined. The 53 characters read from row 24 are the 40 of the prompt and the 13 of the
    // name.
    PcHarness h({.script = kTemp + TypeLine("C:\\REPORT.DOC")});
    PcHarness::WriteFile(h.CPath("REPORT.DOC"), "the user's report");
    RunFromUntilWaiting(h, {.temp_path = "D:\\OLD.TMP"});
    EXPECT_EQ(h.Row(25), Padded("    File already exist! Overwrite <Y/N> ? "));
    EXPECT_EQ(h.Attribute(5, 25), kWhiteOnBlue);
    EXPECT_EQ(h.Text(5, 24, 53), "Enter path and filename for temp-file : C:\\REPORT.DOC") << "the name stays in view";
  }
  // Other keys neither accept nor refuse: after x and Enter the question still stands, and y then
  // takes the name. Esc counts as no, and letter case does not matter.
  struct Case {
    std::string keys;
    bool taken;
  } cases[] = {{"key x\nkey enter\nkey y\n", true}, {"key Y\n", true}, {"key n\n", false},
               {"key N\n", false}, {"key esc\n", false}};
  for (const Case& c : cases) {
    PcHarness h({.script = kTemp + TypeLine("C:\\REPORT.DOC") + "expect \"Overwrite <Y/N>\"\n" + c.keys});
    PcHarness::WriteFile(h.CPath("REPORT.DOC"), "the user's report");
    RunFromUntilWaiting(h, {.temp_path = "D:\\OLD.TMP"});
    EXPECT_EQ(CopySettings.TempPath.str(), c.taken ? "C:\\REPORT.DOC" : "D:\\OLD.TMP") << c.keys;
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("REPORT.DOC")), "the user's report") << c.keys;
    ExpectRowsCleared(h, "Enter path and filename of temp-file");
  }
}

// A key without a character that ends a message leaves its scan code for the next key read;
// the line typed next starts clean and takes none of it.
TEST(TypedLine, APendingScanCodeStaysForTheNextKeyRead) {
  // The source file does not exist, so entering its name brings up "File not found!", the message
  // that the special key then ends.
  const std::string missing_source = kSourceFileLine + TypeLine("C:\\NONE.DAT");
  for (const std::string key : {"right", "f1"}) {
    // The arrows after the message must still move the menu from the source entry to the temp-file
    // entry despite the pending code. If the typed line took the code, the path would hold an
    // extra character before X.
    PcHarness h({.script = missing_source + "expect \"File not found!\"\nkey " + key + "\nexpect \"Select source driver\"\nkey left\nkey left\n" +
                           "expect \"Enter path and filename of temp-file\"\nkey enter\n" +
                           "expect \"Enter path and filename for temp-file : \"\n" + TypeLine("X")});
    RunFromUntilWaiting(h, {});
    EXPECT_EQ(CopySettings.TempPath.str(), "X") << key;

    // At "File not found!" again, the pending scan code is the key that answers it.
    h.setup().script += "expect \"Enter path and filename of temp-file\"\nkey right\n" + missing_source;
    // The script has no key for the second message. The rows can be clear only if the code left by
    // the first one answered it. On the way there, one right leaves the temp-file entry and the
    // right in missing_source reaches the source entry.
    RunFromUntilWaiting(h, {});
    ExpectRowsCleared(h, "Select source driver");
  }
}

// Nothing typed reaches column 80: the screen never scrolls, and clearing the row leaves no glyph.
TEST(TypedLine, EndsAtTheLastColumnItsRowClears) {
  // The name has 140 characters, far more than fit on the row. The filename prompt ends in column
  // 25, so 54 are kept, in columns 26 to 79.
  const std::string long_name = "C:\\" + std::string(137, 'N');
  {
    PcHarness h({.script = kTargetFileLine + TypeLine(long_name)});
    RunFromUntilWaiting(h, {});
    EXPECT_EQ(CopySettings.TargetFile.str(), long_name.substr(0, 54)) << "columns 26 to 79";
    EXPECT_EQ(h.Text(30, 1, 19), "** Trackdup V5.1 **") << "the screen did not scroll\n" << h.Dump();
    EXPECT_EQ(h.Text(31, 15, 20), "Option setting table");
    EXPECT_EQ(h.Text(10, 18, 30), "Target drive : " + long_name.substr(0, 15));
  }
  // Of these 46 characters only 35 fit from column 45 to 79: "C:\" and 32 of the 43 letters. The
  // surplus is dropped, yet the Enter after it still completes the line.
  PcHarness h({.script = kTemp + TypeLine("C:\\" + std::string(43, 'T'))});
  RunFromUntilWaiting(h, {});
  EXPECT_EQ(CopySettings.TempPath.str(), "C:\\" + std::string(32, 'T')) << "columns 45 to 79";
  ExpectRowsCleared(h, "Enter path and filename of temp-file");
  EXPECT_EQ(h.Attribute(80, 24), kBlackOnCyan);
}

// Each case names only the setting it changes. The rest of saved holds the same StartSettings
// defaults that the run begins with, so comparing the whole file also shows that no other setting
// was disturbed.
TEST(SettingDialogs, TheOptionTableShowsTheNewValueAndTheExitSavesIt) {
  struct Case {
    std::string keys;
    int row;
    std::string shown;  // from column 10
    StartSettings saved;
  } cases[] = {
      {kVerify + "key right\nkey enter\n", 19, "Verify when format : Enable  ", {.verify = "Enable "}},
      {kSide + kSideNumber + "key right\nkey enter\n", 20, "No. of side for copy : Side 1 ", {.sides = "Side 1"}},
      {kRange + TypeLine("5") + TypeLine("70"), 17, "Source drive : A  ,  Type : 1.2M    Copy range <track> : 5-70 ",
       {.start_track = 5, .end_track = 70}},
      {kTemp + TypeLine("C:\\WORK.TMP"), 21, "Path of Temp-file : C:\\WORK.TMP ", {.temp_path = "C:\\WORK.TMP"}},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = c.keys});
    RunFromUntilWaiting(h, {});
    // The width comes from the expected text, including its trailing blanks, so those columns are
    // checked too.
    EXPECT_EQ(h.Text(10, c.row, static_cast<int>(c.shown.size())), c.shown) << h.Dump();

    // The table is read while the program waits at the menu; the leaving keys are added
    // afterwards, because TRDUP.CFG is compared only after the program has ended.
    h.setup().script += harness::kLeaveScript;
    RunFrom(h, {});
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TRDUP.CFG")), c.saved.ConfigFile()) << c.keys;
  }
}

}  // namespace
