#include "copy/copy_command.h"

#include "copy/image_file.h"
#include "copy/progress_display.h"
#include "copy/read_phase.h"
#include "copy/track_store.h"
#include "copy/write_phase.h"
#include "machine/disk_types.h"
#include "machine/dos_bios.h"
#include "pc/pc.h"
#include "settings/option_table.h"
#include "settings/settings.h"
#include "shell/copier_contract.h"
#include "shell/screen_kit.h"

int16_t CopyState = kCopyGoOn;

namespace {

bool SourceIsFile() { return CopySettings.SourceDrive == 'F'; }
bool TargetIsFile() { return CopySettings.TargetDrive == 'F'; }
bool SourceIsAuto() { return CopySettings.SourceType == "Auto"; }

// Both ends work as the probed format while a phase of an "Auto" copy runs; the user's
// types come back afterwards. A probe that found nothing leaves "Auto" in place, which the
// read phase refuses with its message, so no track is read with an unknown sector count.
void RunAsProbedType(void (*phase)(), bool show_types) {
  TypeString kept_source = CopySettings.SourceType, kept_target = CopySettings.TargetType;
  if (LastDetectedType != kNoDiskType) {
    DiskTypeName(LastDetectedType, CopySettings.SourceType);
    CopySettings.TargetType = CopySettings.SourceType;
    if (show_types) DrawOptionTable();
  }
  phase();
  CopySettings.SourceType = kept_source;
  CopySettings.TargetType = kept_target;
}

void WriteImage() { CopyState = RunFileTransferPhase(kImageWrite); }

void RunSourcePhase() {
  if (SourceIsFile()) {
    PathString kept_target_file = CopySettings.TargetFile;
    CopySettings.TargetFile = CopySettings.SourceFile;
    ClearTrackMapDisplay();
    CopyState = RunFileTransferPhase(kImageRead);
    CopySettings.TargetFile = kept_target_file;
  } else if (SourceIsAuto()) {
    ProbeDiskType(CopySettings.SourceDrive);
    // The probe's last request tells an empty drive (time-out) from a disk of no format.
    if (LastDetectedType == kNoDiskType && GetLastStatus() == kBiosNotReady) {
      CopyState = kCopyDriveNotReady;
      ShowStopMessage(StopMessageOf(CopyState, nullptr));
      WaitAfterStopMessage();
      return;
    }
    RunAsProbedType(ReadSourceDisk, true);
  } else {
    ReadSourceDisk();
  }
}

// The temp file is created afresh and deleted after every copy, and an image takes its
// target's place: neither may be a file the copy reads or writes otherwise (an image is
// written first beside its target under a new name, which can be no other file). The
// message of the clash, or nothing.
const char* FileClash() {
  const PathString& temp = CopySettings.TempPath;
  const PathString& source = CopySettings.SourceFile;
  if (SourceIsFile() && SameFile(source, temp)) return "Error in temp file!";
  if (!TargetIsFile()) return nullptr;
  const PathString& target = CopySettings.TargetFile;
  if (SameFile(target, temp) || (SourceIsFile() && SameFile(target, source))) return "Can't create image file!";
  return nullptr;
}

// Drive to drive: the user changes disks, and may still leave at the continue question.
bool TargetDiskInserted() {
  ClearPromptRow();
  SetColours(colour::kCyan, colour::kBlack);
  pc::GotoXY(kMessageColumn, kPromptRow);
  Beep();
  pc::WriteText(copier_contract::kInsertTarget);
  uint8_t answer = pc::ReadKey();
  ClearPromptRow();
  if (answer != key::kEscCharacter) return true;
  ShowPrompt("<Enter> = continuous , <Esc> = exit to main");
  return WaitForScanCode() != key::kEsc;
}

}  // namespace

void RunCopyCommand() {
  ClearStatusRow();
  SetColours(colour::kCyan, colour::kBlack);
  pc::GotoXY(kMessageColumn, kPromptRow);
  CopyState = kCopyGoOn;
  if (!SourceIsFile())
    pc::WriteText(copier_contract::kInsertSource);
  else if (!TargetIsFile())
    pc::WriteText(copier_contract::kInsertTarget);
  else
    pc::WriteText("Press a key when ready");
  if (WaitForScanCode() == key::kEsc) {
    ClearPromptRow();
    ClearStatusRow();
    return;
  }
  // Refused before any file is touched, so the final removal of the temp file is not run.
  if (const char* clash = FileClash()) {
    ShowStopMessage(clash);
    WaitAfterStopMessage();
    return;
  }
  ResetTimerDisplays();
  ShowPrompt("Press <ESC> to abort.");
  ClearTrackMap();
  ResetEmsWindow();
  RunSourcePhase();
  SaveReadTime();
  if (CopyState == kCopyGoOn && (SourceIsFile() || TargetIsFile() || TargetDiskInserted())) RunTargetPhase();
  DrawOptionTable();
  FileDelete(CopySettings.TempPath);
  ClearPromptRow();
  ClearStatusRow();
}

void RunTargetPhase() {
  ClearPromptRow();
  ResetEmsWindow();
  void (*phase)() = TargetIsFile() ? WriteImage : WriteTargetDisk;
  if (!SourceIsFile() && SourceIsAuto())
    RunAsProbedType(phase, false);
  else
    phase();
  ShowTotalTime();
}

void ShowPrompt(std::string_view text) {
  ClearPromptRow();
  SetColours(colour::kCyan, colour::kBlack);
  WriteAt(kMessageColumn, kPromptRow, text);
}

void ShowStopMessage(std::string_view text) {
  ClearPromptRow();
  ClearStatusRow();
  SetColours(colour::kBlue, colour::kWhite);
  WriteAt(kMessageColumn, kStatusRow, text);
}

void WaitAfterStopMessage() {
  pc::ReadKey();
  ClearStatusRow();
}

const char* StopMessageOf(int16_t state, const char* full_or_protected) {
  switch (state) {
    case kCopyUserAborted:
      return "User aborted! Press a key to menu.";
    case kCopyFullOrProtected:
      return full_or_protected;
    case kCopyDriveNotReady:
      return "Disk not ready! Press a key to menu.";
  }
  return nullptr;
}

void ResetCopyState() { CopyState = kCopyGoOn; }
