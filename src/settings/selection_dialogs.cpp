#include "settings/selection_dialogs.h"

#include <array>
#include <span>
#include <string_view>

#include "machine/dos_bios.h"
#include "pc/pc.h"
#include "settings/option_table.h"
#include "settings/overwrite_question.h"
#include "settings/settings.h"
#include "settings/typed_line.h"
#include "shell/screen_kit.h"

namespace {

struct Choice {
  std::string_view text;
  int column;  // where the same word stands in the prompt
};

struct ChoiceLine {
  std::string_view prompt;
  std::span<const Choice> choices;
};

constexpr std::array<Choice, 3> kDriveChoices = {{{"A:", 27}, {"B:", 31}, {"File", 35}}};
constexpr std::array<char, 3> kDriveLetters = {'A', 'B', 'F'};
// The choice texts are the type texts themselves; the target offers all but "Auto".
constexpr std::array<Choice, 5> kTypeChoices = {{{"1.2M", 25}, {"1.4M", 31}, {"360K", 37}, {"720K", 43}, {"Auto", 49}}};

constexpr ChoiceLine kSourceDriveLine = {"Select source drive : A:  B:  File", kDriveChoices};
constexpr ChoiceLine kTargetDriveLine = {"Select target drive : A:  B:  File", kDriveChoices};
constexpr ChoiceLine kSourceTypeLine = {"Select drive type : 1.2M  1.4M  360K  720K  Auto", kTypeChoices};
constexpr ChoiceLine kTargetTypeLine = {"Select drive type : 1.2M  1.4M  360K  720K",
                                        std::span<const Choice>(kTypeChoices).first(4)};

constexpr std::string_view kFileNamePrompt = "Enter the filename : ";

// The choice taken with Enter (from 1), or 0 after Esc, which has already cleared both
// rows and redrawn the option table.
int RunChoiceLine(const ChoiceLine& line) {
  SetColours(colour::kCyan, colour::kBlack);
  WriteAt(kMessageColumn, kPromptRow, line.prompt);
  SetColours(colour::kCyan, colour::kWhite);
  WriteAt(line.choices[0].column, kPromptRow, line.choices[0].text);
  DialogChoice = 1;
  const int count = static_cast<int>(line.choices.size());
  for (;;) {
    const uint8_t scan = WaitForScanCode();
    if (scan == key::kEsc) {
      ClearPromptRow();
      ClearStatusRow();
      DrawOptionTable();
      return 0;
    }
    if (scan == key::kEnter) return DialogChoice;
    if (scan == key::kLeft) DialogChoice = DialogChoice == 1 ? count : DialogChoice - 1;
    if (scan == key::kRight) DialogChoice = DialogChoice == count ? 1 : DialogChoice + 1;
    for (int choice = 1; choice <= count; ++choice) {
      ChoiceColours(choice);
      WriteAt(line.choices[choice - 1].column, kPromptRow, line.choices[choice - 1].text);
    }
  }
}

// One end of the copy: the fields its dialog writes.
struct CopyEnd {
  char& drive;
  TypeString& type;
  PathString& file;
};

CopyEnd SourceEnd() { return {CopySettings.SourceDrive, CopySettings.SourceType, CopySettings.SourceFile}; }
CopyEnd TargetEnd() { return {CopySettings.TargetDrive, CopySettings.TargetType, CopySettings.TargetFile}; }

// A type always comes with the whole disk of that type as the copy range.
void TakeType(TypeString& type, int choice) {
  CopySettings.StartTrack = 0;
  CopySettings.EndTrack = 79;
  type = kTypeChoices[choice - 1].text;
  if (type == "360K") CopySettings.EndTrack = 39;
}

std::string ReadFileName() { return PromptAndReadLine(kFileNamePrompt, colour::kWhite); }

// The settings as the dialog found them. Choosing "File" has already let the option table
// bring the sides and the range into line with it, so a rejected name puts back every field.
using SettingsBefore = CopySettingsRecord;

// The source file must open; if it does not, the settings are what they were before the
// dialog. No type is asked afterwards, even when a drive came back.
bool AskSourceFile(const SettingsBefore& before) {
  CopySettings.SourceFile = ReadFileName();
  if (FileTest(CopySettings.SourceFile, 'o') == 1) {
    SetColours(colour::kBlue, colour::kWhite);
    WriteAt(kMessageColumn, kStatusRow, "File not found!");
    pc::ReadKey();
    CopySettings = before;
  }
  DrawOptionTable();
  ClearPromptRow();
  return false;
}

// Asks until a name can be created, or an existing file is not to be overwritten, which
// brings back the settings from before the dialog: a drive that comes back asks its type.
bool AskTargetFile(const SettingsBefore& before) {
  for (;;) {
    ClearPromptRow();
    ClearStatusRow();
    CopySettings.TargetFile = ReadFileName();
    if (FileTest(CopySettings.TargetFile, 'o') == 0) {
      ClearPromptRow();
      SetColours(colour::kCyan, colour::kBlack);
      WriteAt(kMessageColumn, kPromptRow, kOverwriteQuestion);
      if (!AnswerIsYes(false)) {
        CopySettings = before;
        break;
      }
    }
    if (FileTest(CopySettings.TargetFile, 'c') == 0) break;
  }
  DrawOptionTable();
  return CopySettings.TargetDrive != 'F';
}

void RunEndDialog(const CopyEnd& end, const ChoiceLine& drive_line, const ChoiceLine& type_line,
                  bool (*ask_file_then_type)(const SettingsBefore&)) {
  ClearStatusRow();
  const SettingsBefore before = CopySettings;
  const int drive = RunChoiceLine(drive_line);
  if (drive != 0) {
    end.drive = kDriveLetters[drive - 1];
    if (end.drive == 'F') end.file = "";
    DrawOptionTable();
    ClearPromptRow();
    ClearStatusRow();
    if (end.drive != 'F' || ask_file_then_type(before)) {
      ClearPromptRow();
      ClearStatusRow();
      const int type = RunChoiceLine(type_line);
      if (type != 0) {
        TakeType(end.type, type);
        ClearPromptRow();
        ClearStatusRow();
        DrawOptionTable();
      }
    }
  }
  ClearPromptRow();
  ClearStatusRow();
}

}  // namespace

void SourceDialog() { RunEndDialog(SourceEnd(), kSourceDriveLine, kSourceTypeLine, AskSourceFile); }

void TargetDialog() { RunEndDialog(TargetEnd(), kTargetDriveLine, kTargetTypeLine, AskTargetFile); }
