#include "settings/setting_dialogs.h"

#include <optional>
#include <string>
#include <string_view>

#include "machine/dos_bios.h"
#include "settings/option_table.h"
#include "settings/overwrite_question.h"
#include "settings/settings.h"
#include "settings/typed_line.h"
#include "shell/screen_kit.h"

namespace {

struct TwoWayChoice {
  std::string_view prompt;
  std::string_view left, right;
  int left_column, right_column;  // where the same words stand in the prompt
};

constexpr TwoWayChoice kVerifyChoice = {"Disk verify : Disable or Enable", "Disable", "Enable", 19, 30};
constexpr TwoWayChoice kSidesChoice = {"Select side : Double or Single", "Double", "Single", 19, 29};
constexpr TwoWayChoice kSideNumberChoice = {"Select side : 0 or 1", "0", "1", 19, 24};

enum class Picked { kNothing, kLeft, kRight };

void DrawTwoWay(const TwoWayChoice& choice, bool right_current) {
  SetColours(colour::kCyan, right_current ? colour::kBlack : colour::kWhite);
  WriteAt(choice.left_column, kPromptRow, choice.left);
  SetColours(colour::kCyan, right_current ? colour::kWhite : colour::kBlack);
  WriteAt(choice.right_column, kPromptRow, choice.right);
}

// The arrows pick a side directly (no wrap-around); Esc clears both rows and picks nothing.
Picked RunTwoWayChoice(const TwoWayChoice& choice) {
  SetColours(colour::kCyan, colour::kBlack);
  WriteAt(kMessageColumn, kPromptRow, choice.prompt);
  bool right_current = false;
  DrawTwoWay(choice, right_current);
  for (;;) {
    const uint8_t scan = WaitForScanCode();
    if (scan == key::kEsc) {
      ClearPromptRow();
      ClearStatusRow();
      return Picked::kNothing;
    }
    if (scan == key::kEnter) return right_current ? Picked::kRight : Picked::kLeft;
    if (scan == key::kLeft || scan == key::kRight) {
      right_current = scan == key::kRight;
      DrawTwoWay(choice, right_current);
    }
  }
}

void ClearBothRows() {
  ClearPromptRow();
  ClearStatusRow();
}

// One or two decimal digits whose value lies in [lowest, highest]; anything else is nothing.
std::optional<int16_t> TrackNumber(std::string_view line, int16_t lowest, int16_t highest) {
  if (line.empty() || line.size() > 2) return std::nullopt;
  int16_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = static_cast<int16_t>(value * 10 + (c - '0'));
  }
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// Asks the question until the typed line is a track number within the bounds.
int16_t AskTrackNumber(const std::string& prompt, int16_t lowest, int16_t highest, void (*clear_rows)()) {
  for (;;) {
    clear_rows();
    std::optional<int16_t> number = TrackNumber(PromptAndReadLine(prompt, colour::kBlack), lowest, highest);
    if (number) return *number;
  }
}

// The creation test deletes a file of that name, so one that exists goes only when the user
// says so, asked on row 25 below the typed name.
bool ExistingFileMayGo(const PathString& path) {
  if (FileTest(path, 'o') == 1) return true;
  SetColours(colour::kBlue, colour::kWhite);
  WriteAt(kMessageColumn, kStatusRow, kOverwriteQuestion);
  const bool yes = AnswerIsYes(true);
  ClearStatusRow();
  return yes;
}

}  // namespace

void VerifyDialog() {
  ClearStatusRow();
  Picked picked = RunTwoWayChoice(kVerifyChoice);
  if (picked != Picked::kNothing) {
    CopySettings.Verify = picked == Picked::kLeft ? "Disable" : "Enable ";
    ClearBothRows();
    DrawOptionTable();
  }
  ClearBothRows();
}

// Sides changes only at the last Enter, so Esc in either step leaves it as it was.
void SideDialog() {
  ClearStatusRow();
  Picked sides = RunTwoWayChoice(kSidesChoice);
  if (sides == Picked::kLeft) {
    CopySettings.Sides = "Double";
    DrawOptionTable();
    ClearBothRows();
  } else if (sides == Picked::kRight) {
    ClearBothRows();
    ClearStatusRow();
    Picked side = RunTwoWayChoice(kSideNumberChoice);
    if (side != Picked::kNothing) {
      CopySettings.Sides = side == Picked::kLeft ? "Side 0" : "Side 1";
      DrawOptionTable();
      ClearBothRows();
    }
  }
  ClearBothRows();
}

// There is no way out but two valid numbers.
void RangeDialog() {
  const int16_t highest = static_cast<int16_t>(CopySettings.MaxTrack + 2);
  const std::string bound = std::to_string(highest);
  CopySettings.StartTrack = AskTrackNumber("Enter start track <0-" + bound + "> : ", 0, highest, [] {
    ClearStatusRow();
    ClearPromptRow();
  });
  const int16_t start = CopySettings.StartTrack;
  // Row 25 stays as it is while the end is asked.
  CopySettings.EndTrack = AskTrackNumber("Enter end track <" + std::to_string(start) + "-" + bound + "> : ", start,
                                         highest, ClearPromptRow);
  ClearBothRows();
  DrawOptionTable();
}

void TempFileDialog() {
  ClearBothRows();
  const PathString path(PromptAndReadLine("Enter path and filename for temp-file : ", colour::kWhite));
  if (!path.empty() && ExistingFileMayGo(path)) {
    if (FileTest(path, 'c') == 1) {
      ShowMessageAndWait("Path or filename error!");
    } else {
      CopySettings.TempPath = path;
    }
  }
  DrawOptionTable();
  ClearPromptRow();
}
