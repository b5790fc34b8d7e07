// The Source and Target commands, driven through the menu with scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/copier.h"
#include "support/dialog_runs.h"

namespace {

using harness::PcHarness;
using harness::StartSettings;
using harness::ExpectRowsCleared, harness::Padded, harness::TypeLine;

using namespace harness::attribute;

// Drives the two dialogs that choose where a copy reads from and writes to, and checks the shared
// CopySettings, the prompt rows and the saved configuration. Scripts are built by joining
// fragments: the first opens a dialog from the menu, the next moves to the type or file name line,
// and the last gives the answer under test. RunFromUntilWaiting stops once the script is used up
// and the program wants a key, so an open dialog can be inspected; RunFrom with the leave script
// goes on through the exit, which writes TRDUP.CFG. Each run starts from the given settings and
// plays the whole script again.
const std::string kSource = "key right\nexpect \"Select source driver\"\nkey enter\nexpect \"Select source drive :\"\n";
const std::string kTarget =
    "key right\nkey right\nexpect \"Select target driver\"\nkey enter\nexpect \"Select target drive :\"\n";
const std::string kToTypeLine = "key right\nkey enter\nexpect \"Select drive type :\"\n";  // drive B:
// One step left from A: wraps round to File, the last choice.
const std::string kToFileName = "key left\nkey enter\nexpect \"Enter the filename : \"\n";

// Both drives are B and the range is 5-20, so a change to A or F, or a reset to the whole disk,
// cannot pass unnoticed.
const StartSettings kDrivesB = {.source_drive = 'B', .target_drive = 'B', .source_type = "720K",
                                .target_type = "720K", .source_file = "C:\\OLD.DAT", .target_file = "C:\\OLD.DAT",
                                .start_track = 5, .end_track = 20};

TEST(SelectionDialogs, EscOnEveryChoiceLineChangesNothingAndClearsBothRows) {
  struct Case {
    std::string keys, help;
    // Enter on the drive line stores the drive at once, before the type is asked. Esc on the type
    // line therefore leaves A in place of B, while the types and the range stay as they were.
    char drive_after;  // what the drive line set before the type line was left
  } cases[] = {
      {kSource, "Select source driver", 'B'},
      {kSource + "key enter\nexpect \"Select drive type :\"\n", "Select source driver", 'A'},
      {kTarget, "Select target driver", 'B'},
      {kTarget + "key enter\nexpect \"Select drive type :\"\n", "Select target driver", 'A'},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = c.keys + "key esc\n"});
    RunFromUntilWaiting(h, kDrivesB);
    ExpectRowsCleared(h, c.help);
    // The help line expected after the dialog also tells which of the two drives this case is
    // about.
    const bool source = c.help == "Select source driver";
    EXPECT_EQ(source ? CopySettings.SourceDrive : CopySettings.TargetDrive, c.drive_after) << c.keys;
    EXPECT_EQ(CopySettings.SourceType.str(), "720K") << c.keys;
    EXPECT_EQ(CopySettings.TargetType.str(), "720K") << c.keys;
    EXPECT_EQ(CopySettings.StartTrack, 5) << c.keys;
    EXPECT_EQ(CopySettings.EndTrack, 20) << c.keys;
  }
}

TEST(SelectionDialogs, ArrowsWrapAndSpaceSelectsNothing) {
  // Prompts start at column 5. "Select source drive : " is 22 characters long, which puts A: at
  // 27, B: at 31 and File at 35; "Select drive type : " is 20 long, so the types start at 25 and
  // follow every 6 columns. A target has no Auto, so its line ends at 43 and wraps from there.
  const std::vector<int> drive_columns = {27, 31, 35}, source_types = {25, 31, 37, 43, 49},
                         target_types = {25, 31, 37, 43};
  struct Case {
    std::string keys;
    // A reference, so the column lists above must outlive the cases.
    const std::vector<int>& columns;
    int highlighted;
  } cases[] = {
      {kSource, drive_columns, 27},
      {kSource + "key left\n", drive_columns, 35},
      {kSource + "key left\nkey left\n", drive_columns, 31},
      {kSource + "key right\nkey right\nkey right\n", drive_columns, 27},
      {kSource + "key right\nkey space\n", drive_columns, 31},
      {kTarget + "key left\nkey space\n", drive_columns, 35},
      {kSource + kToTypeLine + "key left\n", source_types, 49},
      {kSource + kToTypeLine + "key right\nkey right\nkey right\nkey right\nkey right\n", source_types, 25},
      {kTarget + kToTypeLine + "key left\n", target_types, 43},
      {kTarget + kToTypeLine + "key right\nkey right\nkey right\nkey right\n", target_types, 25},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = c.keys});
    RunFromUntilWaiting(h, {});
    for (int column : c.columns) {
      // Checking every choice, not just the highlighted one, also catches an old highlight that
      // was not taken back. The space cases rely on the dialog still being open: had space
      // selected something, row 24 would show another line.
      EXPECT_EQ(h.Attribute(column, 24), column == c.highlighted ? kWhiteOnCyan : kBlackOnCyan)
          << "column " << column << " after\n" << c.keys << h.Dump();
    }
  }
}

TEST(SelectionDialogs, PromptsStandOnRow24WithTheChoicesInPlace) {
  struct Case {
    std::string keys, prompt;
  } cases[] = {
      {kSource, "Select source drive : A:  B:  File"},
      {kTarget, "Select target drive : A:  B:  File"},
      {kSource + kToTypeLine, "Select drive type : 1.2M  1.4M  360K  720K  Auto"},
      {kTarget + kToTypeLine, "Select drive type : 1.2M  1.4M  360K  720K"},
  };
  for (const Case& c : cases) harness::ExpectPromptAfter(c.keys, c.prompt);
}

// Start and end are replaced whichever dialog sets the type, but MaxTrack follows the source
// alone: a 360K target gives end 39 and leaves the maximum at 79. An Auto source is the one case
// where the end, 79, lies above the maximum, 39.
TEST(SelectionDialogs, ATypeSetsTheWholeDiskAsTheCopyRange) {
  struct Case {
    std::string keys, source_type, target_type;
    int end_track, max_track;
  } cases[] = {
      {kSource + kToTypeLine + "key enter\n", "1.2M", "720K", 79, 79},
      {kSource + kToTypeLine + "key right\nkey enter\n", "1.4M", "720K", 79, 79},
      {kSource + kToTypeLine + "key right\nkey right\nkey enter\n", "360K", "720K", 39, 39},
      {kSource + kToTypeLine + "key left\nkey left\nkey enter\n", "720K", "720K", 79, 79},
      {kSource + kToTypeLine + "key left\nkey enter\n", "Auto", "720K", 79, 39},
      {kTarget + kToTypeLine + "key enter\n", "720K", "1.2M", 79, 79},
      {kTarget + kToTypeLine + "key right\nkey right\nkey enter\n", "720K", "360K", 39, 79},
      {kTarget + kToTypeLine + "key left\nkey enter\n", "720K", "720K", 79, 79},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = c.keys + harness::kLeaveScript});
    RunFrom(h, kDrivesB);
    EXPECT_EQ(CopySettings.SourceType.str(), c.source_type) << c.keys;
    EXPECT_EQ(CopySettings.TargetType.str(), c.target_type) << c.keys;
    EXPECT_EQ(CopySettings.StartTrack, 0) << c.keys;
    EXPECT_EQ(CopySettings.EndTrack, c.end_track) << c.keys;
    EXPECT_EQ(CopySettings.MaxTrack, c.max_track) << c.keys;
  }
}

TEST(SelectionDialogs, TheOptionTableShowsTheNewEndAndTheExitSavesIt) {
  StartSettings source_360k = kDrivesB, source_auto = kDrivesB, source_file = kDrivesB;
  StartSettings target_file = kDrivesB, target_360k = kDrivesB;
  source_360k.source_type = "360K", source_360k.start_track = 0, source_360k.end_track = 39;
  source_auto.source_type = "Auto", source_auto.start_track = 0, source_auto.end_track = 79;
  // A file as source keeps the range 5-20 and the stored type; compare the file target below,
  // whose range is reset.
  source_file.source_drive = 'F', source_file.source_file = "C:\\IMG.DAT";
  target_file.target_drive = 'F', target_file.target_file = "C:\\NEW.DAT";
  target_file.start_track = 0, target_file.end_track = 79;  // a file target copies the whole disk
  target_360k.target_type = "360K", target_360k.start_track = 0, target_360k.end_track = 39;
  struct Case {
    std::string keys;
    int row;
    // The trailing blanks count: they show that a shorter value has wiped what the longer one
    // before it left in the row.
    std::string shown;  // from column 10
    StartSettings saved;
  } cases[] = {
      {kSource + kToTypeLine + "key right\nkey right\nkey enter\n", 17,
       "Source drive : B  ,  Type : 360K    Copy range <track> : 0-39", source_360k},
      {kSource + kToTypeLine + "key left\nkey enter\n", 17,
       "Source drive : B  ,  Type : Auto    Copy range <track> : 0-79", source_auto},
      {kSource + kToFileName + TypeLine("C:\\IMG.DAT"), 17, "Source drive : C:\\IMG.DAT ", source_file},
      {kTarget + kToFileName + TypeLine("C:\\NEW.DAT"), 18, "Target drive : C:\\NEW.DAT ", target_file},
      {kTarget + kToTypeLine + "key right\nkey right\nkey enter\n", 18, "Target drive : B  ,  Type : 360K ",
       target_360k},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = c.keys});
    // The source case needs this file to exist. The target cases use another name, so no overwrite
    // question comes up.
    PcHarness::WriteFile(h.CPath("IMG.DAT"), "TD");
    RunFromUntilWaiting(h, kDrivesB);
    EXPECT_EQ(h.Text(10, c.row, static_cast<int>(c.shown.size())), c.shown) << h.Dump();

    // The second run repeats the same keys from the same start and then leaves the program. That
    // works for NEW.DAT too, because testing whether it can be created leaves no file behind to
    // ask about.
    h.setup().script += harness::kLeaveScript;
    RunFrom(h, kDrivesB);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TRDUP.CFG")), c.saved.ConfigFile()) << c.keys;
  }
}

// The first run stops at the message to look at its colours and the echoed name; the second
// answers it. The name starts at column 26, after the 21 characters of the prompt that begins at
// column 5.
TEST(SourceDialog, AMissingFileIsNotFoundAndTheOldSourceComesBack) {
  PcHarness h({.script = kSource + kToFileName + TypeLine("C:\\NONE.DAT")});
  RunFromUntilWaiting(h, kDrivesB);
  EXPECT_EQ(h.Text(5, 25, 16), "File not found! ");
  EXPECT_EQ(h.Attribute(5, 25), kWhiteOnBlue);
  EXPECT_EQ(h.Text(5, 24, 32), "Enter the filename : C:\\NONE.DAT");
  EXPECT_EQ(h.Attribute(5, 24), kBlackOnCyan);
  EXPECT_EQ(h.Attribute(26, 24), kWhiteOnCyan) << "the name is echoed in white";
  EXPECT_FALSE(h.pc().video().cursor_visible());

  // Waiting for the message keeps x from being taken as part of the typed name.
  h.setup().script += "expect \"File not found!\"\nkey x\n";
  RunFromUntilWaiting(h, kDrivesB);
  // Drive B is back, yet its type is not asked again. The target dialog differs: after a refused
  // overwrite it does ask.
  ExpectRowsCleared(h, "Select source driver");  // no type line follows
  EXPECT_EQ(CopySettings.SourceDrive, 'B');
  EXPECT_EQ(CopySettings.SourceType.str(), "720K");
  EXPECT_EQ(CopySettings.SourceFile.str(), "C:\\OLD.DAT");
}

// Choosing "File" lets the option table bring the sides (and, for a target, the range) into
// line with a file; a name that is not taken brings every setting back.
TEST(SelectionDialogs, ARejectedFileNameLeavesEverySettingAsItWas) {
  StartSettings start = kDrivesB;
  // Side 1 and the range 5-20 are values that choosing File would alter, so a setting that is not
  // restored shows up both in the table and in the saved file.
  start.source_type = "360K";
  start.sides = "Side 1";
  struct Case {
    std::string keys, help;
  } cases[] = {
      {kSource + kToFileName + TypeLine("C:\\NONE.DAT") + "expect \"File not found!\"\nkey x\n", "Select source driver"},
      {kTarget + kToFileName + TypeLine("C:\\IMG.DAT") + "expect \"File already exist!\"\nkey n\n" +
           "expect \"Select drive type :\"\nkey esc\n",
       "Select target driver"},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = c.keys});
    PcHarness::WriteFile(h.CPath("IMG.DAT"), "TD");
    RunFromUntilWaiting(h, start);
    ExpectRowsCleared(h, c.help);
    EXPECT_EQ(h.Text(10, 20, 29), "No. of side for copy : Side 1") << c.help;
    // The range stands on the source row of the table even when the target is the one being
    // changed.
    EXPECT_EQ(h.Text(44, 17, 28), "  Copy range <track> : 5-20 ") << c.help;

    h.setup().script += harness::kLeaveScript;
    RunFrom(h, start);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TRDUP.CFG")), start.ConfigFile()) << c.help;
  }
}

TEST(SourceDialog, AnExistingImageBecomesTheSource) {
  // Typed in small letters while the file is stored in capitals: DOS names ignore case, so it is
  // found.
  PcHarness h({.script = kSource + kToFileName + TypeLine("c:\\img.dat")});
  PcHarness::WriteFile(h.CPath("IMG.DAT"), "TD");
  RunFromUntilWaiting(h, kDrivesB);
  ExpectRowsCleared(h, "Select source driver");
  EXPECT_EQ(CopySettings.SourceDrive, 'F');
  EXPECT_EQ(CopySettings.SourceFile.str(), "c:\\img.dat") << "the name is kept as typed";
  EXPECT_EQ(CopySettings.SourceType.str(), "720K");
  EXPECT_EQ(PcHarness::ReadFile(h.CPath("IMG.DAT")), "TD");
}

// Only Y or N answers here. Esc does not count as no, unlike in the temp-file dialog, so after all
// three keys the question still stands and the file is untouched.
TEST(TargetDialog, AnExistingFileAsksBeforeOverwritingAndIgnoresOtherKeys) {
  PcHarness h({.script = kTarget + kToFileName + TypeLine("C:\\IMG.DAT") + "key x\nkey enter\nkey esc\n"});
  PcHarness::WriteFile(h.CPath("IMG.DAT"), "TD");
  RunFromUntilWaiting(h, kDrivesB);
  EXPECT_EQ(h.Row(24), Padded("    File already exist! Overwrite <Y/N> ? "));
  EXPECT_TRUE(PcHarness::Exists(h.CPath("IMG.DAT")));
}

TEST(TargetDialog, TheOverwriteAnswerDecides) {
  const std::string kTypeLine = "    Select drive type : 1.2M  1.4M  360K  720K";
  StartSettings old_file = kDrivesB;
  old_file.target_drive = 'F';
  struct Case {
    StartSettings start;
    std::string answer;
    char drive;
    std::string file, row24;
  } cases[] = {
      {kDrivesB, "n", 'B', "C:\\OLD.DAT", kTypeLine},  // the old drive asks its type again
      {old_file, "N", 'F', "C:\\OLD.DAT", ""},
      {kDrivesB, "y", 'F', "C:\\IMG.DAT", ""},
      {old_file, "Y", 'F', "C:\\IMG.DAT", ""},
  };
  for (const Case& c : cases) {
    PcHarness h({.script = kTarget + kToFileName + TypeLine("C:\\IMG.DAT") +
                           "expect \"File already exist!\"\nkey " + c.answer + "\n"});
    PcHarness::WriteFile(h.CPath("IMG.DAT"), "TD");
    RunFromUntilWaiting(h, c.start);
    EXPECT_EQ(CopySettings.TargetDrive, c.drive) << c.answer;
    EXPECT_EQ(CopySettings.TargetFile.str(), c.file) << c.answer;
    EXPECT_EQ(CopySettings.TargetType.str(), "720K") << c.answer;
    EXPECT_EQ(h.Row(24), Padded(c.row24)) << c.answer;
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("IMG.DAT")), "TD") << c.answer << ": only a whole copy replaces the file";
  }
}

// Agreeing to overwrite a file and then leaving without a copy costs nothing.
TEST(TargetDialog, AnOverwrittenFileStaysUntilACopyReplacesIt) {
  PcHarness h({.script = kTarget + kToFileName + TypeLine("C:\\OLD.TD") + "expect \"File already exist!\"\nkey y\n" +
                         harness::kLeaveScript});
  PcHarness::WriteFile(h.CPath("OLD.TD"), "the old image");
  EXPECT_EQ(RunFrom(h, kDrivesB).exit_code, 0);
  EXPECT_EQ(CopySettings.TargetFile.str(), "C:\\OLD.TD");
  EXPECT_EQ(PcHarness::ReadFile(h.CPath("OLD.TD")), "the old image");
}

TEST(TargetDialog, ANameThatCannotBeCreatedIsAskedForAgain) {
  // A missing folder, a path that climbs above the root, and an empty line. Unlike the temp-file
  // dialog, where an empty line means no change, this one asks again.
  for (const std::string bad : {"C:\\NODIR\\X.DAT", "C:\\..\\X.DAT", ""}) {
    PcHarness h({.script = kTarget + kToFileName + TypeLine(bad) + "expect \"Enter the filename : \"\n" +
                           TypeLine("C:\\NEW.DAT") + harness::kLeaveScript});
    RunFrom(h, kDrivesB);
    EXPECT_EQ(CopySettings.TargetDrive, 'F') << bad;
    EXPECT_EQ(CopySettings.TargetFile.str(), "C:\\NEW.DAT") << bad;
    EXPECT_EQ(CopySettings.TargetType.str(), "720K") << bad;
    EXPECT_FALSE(PcHarness::Exists(h.CPath("NEW.DAT"))) << "the creation test leaves no file";
    // Looks beside the folder that stands for drive C:, where a path with ".." would land if it
    // were passed on to the host unchecked.
    EXPECT_FALSE(PcHarness::Exists(h.CPath("../X.DAT"))) << "nothing outside the mounted folder";
    EXPECT_FALSE(PcHarness::Exists(h.CPath("NODIR")));
  }
}

}  // namespace
