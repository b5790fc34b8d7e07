// The settings record and TRDUP.CFG: what odd files give, what is written, and round trips.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "machine/dos_bios.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;
using namespace std::string_literals;

// The first Esc asks whether to leave and the second confirms it, which takes the ordinary exit
// that saves the settings.
const char* const kLeave = "key esc\nexpect \"Press <Esc> to DOS , <Enter> to menu.\"\nkey esc\n";
// The order of the lines is the file format: both drives, both types, verify, sides, the three
// paths, then start and end track. The track lines are the last eight characters, "00\r\n79\r\n",
// and several cases below cut off exactly these to put others in their place.
const std::string kDefaultsFile =
    "A\r\nA\r\n1.2M\r\n1.2M\r\nDisable\r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n79\r\n";

// Every line gets the ending, the last one included. A file whose last line has no ending must be
// written out by hand.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Every field that the file carries, for comparisons with a readable difference.
std::string Fields(const CopySettingsRecord& s) {
  // The leading std::string keeps a drive of '\0' as a real character and makes each following + a
  // string concatenation. Tracks appear as plain numbers, so 7 here corresponds to "07" in the
  // file.
  return std::string(1, s.SourceDrive) + "|" + s.TargetDrive + "|" + s.SourceType.str() + "|" + s.TargetType.str() +
         "|" + s.Verify.str() + "|" + s.Sides.str() + "|" + s.TempPath.str() + "|" + s.SourceFile.str() + "|" +
         s.TargetFile.str() + "|" + std::to_string(s.StartTrack) + "|" + std::to_string(s.EndTrack);
}

// The program's own state for a run of the settings procedures on their own.
void FreshProgramState() {
  // The settings and the DOS state are global and outlive a run, so without these resets one case
  // would start with what the previous one loaded.
  ResetDosBiosState();
  ResetSettingsState();
}

// Loads the given text as TRDUP.CFG and returns a copy of the global record. A successful load is
// required for any content, even an empty file or junk: bad values fall back or are cut, and are
// not reported as failures.
CopySettingsRecord LoadedFrom(const std::string& file) {
  PcHarness h;
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), file);
  bool loaded = false;
  h.RunProgram([&](const std::vector<std::string>&) {
    // The reset comes before the load because fields that the file does not supply keep the values
    // already in the record.
    FreshProgramState();
    loaded = LoadSettings();
    return 0;
  });
  EXPECT_TRUE(loaded);
  return CopySettings;
}

TEST(LoadSettings, OddFilesGiveTheseSettings) {
  using Edit = void (*)(CopySettingsRecord&);
  // The expectation is a plain function pointer, so its lambda cannot capture anything. That is
  // why the cut path is built again inside its case and not taken from long_path.
  struct Case {
    const char* what;
    std::string file;
    Edit expected;  // applied to the defaults
  };
  const std::string long_path = "C:\\" + std::string(300, 'p');
  // A track line counts by its first two characters, which must both be digits: "07x" gives 7,
  // "123" gives 12, and "7" or "-1" keeps the default. The order is checked after the defaults are
  // filled in. With "81" and "8" the end stays 79, the start 81 lies beyond it, and both return to
  // 0 and 79.
  const Case cases[] = {
      {"the defaults", kDefaultsFile, [](CopySettingsRecord&) {}},
      {"every field", Lines({"B", "F", "Auto", "720K", "Enable ", "Side 1", "C:\\T MP", "A.IMG", "B.IMG", "07", "81"}),
       [](CopySettingsRecord& s) {
         s.SourceDrive = 'B'; s.TargetDrive = 'F'; s.SourceType = "Auto"; s.TargetType = "720K";
         s.Verify = "Enable "; s.Sides = "Side 1"; s.TempPath = "C:\\T MP"; s.SourceFile = "A.IMG";
         s.TargetFile = "B.IMG"; s.StartTrack = 7; s.EndTrack = 81;
       }},
      {"Enable without its blank", Lines({"A", "A", "1.2M", "1.2M", "Enable", "Double", "T", "S", "D", "00", "79"}),
       [](CopySettingsRecord& s) { s.Verify = "Enable"; s.TempPath = "T"; s.SourceFile = "S"; s.TargetFile = "D"; }},
      {"long values cut, the next line still read",
       Lines({"A:", "BB", "1.44M", "360KB", "Disabled", "Double sided", long_path, "NEXT", "X", "05", "40"}),
       [](CopySettingsRecord& s) {
         // Each text is cut to the size of its field: "1.44M" to four characters, "Disabled" to
         // seven, the 303 characters of long_path to 255. The excess must be skipped up to the
         // line end, or the rest of the path would be taken for the source file. "A:" and "Double
         // sided" are cut as well, but to the default values.
         s.TargetDrive = 'B'; s.SourceType = "1.44"; s.TargetType = "360K"; s.Verify = "Disable";
         s.TempPath = std::string("C:\\") + std::string(252, 'p'); s.SourceFile = "NEXT"; s.TargetFile = "X";
         s.StartTrack = 5; s.EndTrack = 40;
       }},
      {"LF alone ends lines", Lines({"B", "B", "360K", "360K", "Disable", "Side 0", "T", "S", "D", "10", "39"}, "\n"),
       [](CopySettingsRecord& s) {
         s.SourceDrive = s.TargetDrive = 'B'; s.SourceType = s.TargetType = "360K"; s.Sides = "Side 0";
         s.TempPath = "T"; s.SourceFile = "S"; s.TargetFile = "D"; s.StartTrack = 10; s.EndTrack = 39;
       }},
      {"CR alone ends lines", Lines({"B", "B", "1.4M", "1.4M", "Disable", "Double", "T", "S", "D", "01", "02"}, "\r"),
       [](CopySettingsRecord& s) {
         s.SourceDrive = s.TargetDrive = 'B'; s.SourceType = s.TargetType = "1.4M";
         s.TempPath = "T"; s.SourceFile = "S"; s.TargetFile = "D"; s.StartTrack = 1; s.EndTrack = 2;
       }},
      {"last line without its end", "B\r\nA\r\n1.4M\r\n1.4M\r\nDisable\r\nDouble\r\nT\r\nS\r\nD\r\n03\r\n44",
       [](CopySettingsRecord& s) {
         // The end track "44" stops at the end of the file and still counts as a full line.
         s.SourceDrive = 'B'; s.SourceType = s.TargetType = "1.4M"; s.TempPath = "T"; s.SourceFile = "S";
         s.TargetFile = "D"; s.StartTrack = 3; s.EndTrack = 44;
       }},
      {"fewer lines keep the rest", "B\r\nB\r\n720K", [](CopySettingsRecord& s) {
         // The third line has no ending and is still taken; the eight fields after it keep their
         // defaults.
         s.SourceDrive = s.TargetDrive = 'B'; s.SourceType = "720K";
       }},
      {"an empty file", "", [](CopySettingsRecord&) {}},
      {"empty lines: drives keep theirs, texts become empty", Lines({"", "", "", "", "", "", "", "", "", "", ""}),
       [](CopySettingsRecord& s) {
         // An empty text is a value, but a drive needs a character and a track needs two digits,
         // so those four fields keep their defaults.
         s.SourceType = s.TargetType = ""; s.Verify = ""; s.Sides = ""; s.TempPath = s.SourceFile = s.TargetFile = "";
       }},
      {"Ctrl-Z ends the text", "B\r\nB\x1A\r\n360K\r\n", [](CopySettingsRecord& s) { s.SourceDrive = s.TargetDrive = 'B'; }},
      {"lines after the eleventh are not read", kDefaultsFile + "B\r\n", [](CopySettingsRecord&) {}},
      {"one digit, non-digits and signs keep the track defaults",
       kDefaultsFile.substr(0, kDefaultsFile.size() - 8) + "7\r\n-1\r\n", [](CopySettingsRecord&) {}},
      {"digits then more text: the two digits count", kDefaultsFile.substr(0, kDefaultsFile.size() - 8) + "07x\r\n123\r\n",
       [](CopySettingsRecord& s) { s.StartTrack = 7; s.EndTrack = 12; }},
      {"beyond the track map keeps the default", kDefaultsFile.substr(0, kDefaultsFile.size() - 8) + "82\r\n99\r\n",
       [](CopySettingsRecord&) {}},
      {"a range that runs backwards gives the whole default range",
       kDefaultsFile.substr(0, kDefaultsFile.size() - 8) + "50\r\n40\r\n", [](CopySettingsRecord&) {}},
      {"a start after the default end", kDefaultsFile.substr(0, kDefaultsFile.size() - 8) + "81\r\n8\r\n",
       [](CopySettingsRecord&) {}},
      {"binary junk", "\0\xff\r\x80\n\x1b[2J\0\0\n\n\n\n\n\n\n\xb0\xb1\n:9\n98"s, [](CopySettingsRecord& s) {
         // CR, LF and the Ctrl-Z rule aside, bytes are taken as they come. The lone CR ends the
         // first line and six empty lines fill the fields from target type to target file. The two
         // track lines hold no pair of digits, since ':' is not one, so the tracks stay 0 and 79.
         // The final "98" is a twelfth line and is not read.
         s.SourceDrive = '\0'; s.TargetDrive = '\x80'; s.SourceType = "\x1b[2J";
         s.TargetType = ""; s.Verify = s.Sides = ""; s.TempPath = s.SourceFile = s.TargetFile = "";
       }},
  };
  for (const Case& c : cases) {
    // A new record already holds the defaults, and each case changes only what its file should
    // change.
    CopySettingsRecord expected;
    c.expected(expected);
    EXPECT_EQ(Fields(LoadedFrom(c.file)), Fields(expected)) << c.what;
  }
}

// The values test the edges of the format: a path of 255 characters, the longest that is kept, a
// name that is a single blank, the trailing blank of "Enable ", and a one-digit track that has to
// be written as "05" to be readable again.
TEST(SaveSettings, WritesElevenCrLfLinesThatReadBackTheSame) {
  PcHarness h;
  CopySettingsRecord written;
  written.SourceDrive = 'F'; written.TargetDrive = 'B'; written.SourceType = "Auto"; written.TargetType = "360K";
  written.Verify = "Enable "; written.Sides = "Side 1"; written.TempPath = std::string(255, 't');
  written.SourceFile = "C:\\A DISK.IMD"; written.TargetFile = " "; written.StartTrack = 5; written.EndTrack = 81;
  bool saved = false, loaded = false;
  CopySettingsRecord read_back;
  h.RunProgram([&](const std::vector<std::string>&) {
    FreshProgramState();
    CopySettings = written;
    saved = SaveSettings();
    // Without this reset the record would still hold the written values, and a load that read
    // nothing would pass.
    ResetSettings();
    loaded = LoadSettings();
    read_back = CopySettings;
    return 0;
  });
  ASSERT_TRUE(saved && loaded);
  EXPECT_EQ(Fields(read_back), Fields(written));
  EXPECT_EQ(PcHarness::ReadFile(h.CPath("TRDUP.CFG")),
            Lines({"F", "B", "Auto", "360K", "Enable ", "Side 1", std::string(255, 't'), "C:\\A DISK.IMD", " ", "05", "81"}));
}

// Both the switch and the ordinary exit, through the whole program.
TEST(SettingsFile, ExitWritesTheSettingsAndSlashRTheDefaults) {
  // The file uses LF endings and the expected text CRLF, so the ordinary exit is seen to write the
  // file anew even though no value changed.
  const std::string odd = Lines({"B", "B", "1.4M", "720K", "Enable ", "Side 0", "D:\\X.TMP", "A", "B", "02", "30"}, "\n");
  struct Case {
    std::vector<std::string> args;
    std::string written;
  } cases[] = {
      {{}, Lines({"B", "B", "1.4M", "720K", "Enable ", "Side 0", "D:\\X.TMP", "A", "B", "02", "30"})},
      {{"/r"}, kDefaultsFile},
      {{"/R"}, kDefaultsFile},
      {{"/r", "x"}, Lines({"B", "B", "1.4M", "720K", "Enable ", "Side 0", "D:\\X.TMP", "A", "B", "02", "30"})},
  };
  // The switch works in either letter case, but only as the sole argument: with "x" after it the
  // loaded settings are kept.
  for (const Case& c : cases) {
    PcHarness h({.script = kLeave});
    PcHarness::WriteFile(h.CPath("TRDUP.CFG"), odd);
    // This file already exists beside the settings, so saving must neither overwrite nor remove
    // it, and must leave no other file behind.
    PcHarness::WriteFile(h.CPath("TRDUP.$$$"), "the user's notes");
    EXPECT_EQ(h.Run(c.args).exit_code, 0);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TRDUP.CFG")), c.written) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TRDUP.$$$")), "the user's notes") << "a file of the user's beside it stays";
    EXPECT_EQ(h.CFiles(), (std::set<std::string>{"TRDUP.$$$", "TRDUP.CFG"})) << "written beside, then put in place";
  }
}

TEST(SettingsFile, InputAndOutputErrorsAreReported) {
  PcHarness h;
  // Starts as true so that only a real failure of LoadSettings can turn it false.
  bool loaded = true;
  h.RunProgram([&](const std::vector<std::string>&) {
    FreshProgramState();
    // Removes the settings file first, so the load cannot succeed on one that is already on the
    // drive.
    FileDelete("TRDUP.CFG");
    loaded = LoadSettings();
    return 0;
  });
  EXPECT_FALSE(loaded) << "a file that cannot be opened";

  // A drive too full for the new settings keeps the old file whole for the next start.
  const std::string old_settings = Lines({"B", "B", "1.4M", "720K", "Enable ", "Side 0", "D:\\X.TMP", "A", "B", "02", "30"});
  // With no room on C: the new settings cannot be written. The old file is put there through the
  // harness before the program runs.
  PcHarness full({.script = kLeave, .c_options = ",size=0"});
  PcHarness::WriteFile(full.CPath("TRDUP.CFG"), old_settings);
  // With /r the program would write the defaults, which differ from old_settings in every line, so
  // even a partly replaced file would show in the comparison below.
  pc::RunResult result = full.Run({"/r"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(full.pc().video().ScreenText().find("Error writing the configuration file"), std::string::npos)
      << full.Dump();
  EXPECT_EQ(PcHarness::ReadFile(full.CPath("TRDUP.CFG")), old_settings);
  EXPECT_EQ(full.CFiles(), std::set<std::string>{"TRDUP.CFG"}) << "nothing left beside it";
}

}  // namespace
