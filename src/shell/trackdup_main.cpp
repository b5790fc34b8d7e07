/*
 * Runs the copier from start to exit: it resets the state, checks for the settings file, takes
 * over Ctrl-Break and memory, draws the screen and loops on the menu until Esc is pressed twice.
 * MenuPosition, counted from 1, links the highlight, the help text and the command that Enter or
 * Space runs. What start-up takes must be given back on both ways out after it, the failed read of
 * the settings and the normal end.
 */
#include "shell/trackdup_main.h"

#include <array>
#include <string_view>

#include "copy/copy_command.h"
#include "copy/image_file.h"
#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "machine/disk_types.h"
#include "machine/dos_bios.h"
#include "machine/ems_access.h"
#include "pc/pc.h"
#include "settings/option_table.h"
#include "settings/selection_dialogs.h"
#include "settings/setting_dialogs.h"
#include "settings/settings.h"
#include "shell/copier_contract.h"
#include "shell/screen_kit.h"

int MenuPosition = 1;
int16_t LastMemoryCylinder = 0;
uint16_t TotalMemoryK = 640;

namespace {

constexpr std::string_view kTitleLine = "** Trackdup V5.1 **";
constexpr std::string_view kCreditLine = "Track-by-track diskette copier for 360K, 720K, 1.2M and 1.44M disks";
constexpr std::string_view kMenuTitles = "Copy   Source   Target   Verify   Side   Range   Temp";

struct MenuCommand {
  std::string_view title;
  int column;
  std::string_view help;
  void (*run)();
};
// Each column is where the same word falls when kMenuTitles is written at column 9: "Copy" takes
// four cells and three blanks follow, so "Source" stands at 16. A changed title or gap must be
// changed in both places. The order of the entries is the order of MenuPosition.
constexpr std::array<MenuCommand, 7> kMenu = {{
    {"Copy", 9, copier_contract::kMenuAtCopy, RunCopyCommand},
    {"Source", 16, "Select source driver", SourceDialog},
    {"Target", 25, "Select target driver", TargetDialog},
    {"Verify", 34, "Verify when formatting", VerifyDialog},
    {"Side", 43, "Select side(s) for copy", SideDialog},
    {"Range", 50, "No. of track for copy", RangeDialog},
    {"Temp", 58, "Enter path and filename of temp-file", TempFileDialog},
}};

bool QuitRequested = false;

// The Ctrl-Break guard: the saved vector and the marker that says it is in place.
constexpr uint16_t kGuardInstalled = 0xABCD;
// Holds kGuardInstalled while the guard is in place and 0 otherwise.
uint16_t guard_marker = 0;
uint16_t saved_break_segment = 0, saved_break_offset = 0;

void BreakGuardHandler(pc::Registers&) {}  // swallows Ctrl-Break: touches nothing

void ResetShellState() {
  MenuPosition = 1;
  LastMemoryCylinder = 0;
  TotalMemoryK = 640;
  QuitRequested = false;
  guard_marker = 0;
  saved_break_segment = saved_break_offset = 0;
}

// Every part's globals start afresh, so one process can run the program many times.
void ResetProgramState() {
  ResetShellState();
  DialogChoice = 0;
  ResetDosBiosState();
  ResetSettingsState();
  ResetOptionTableState();
  ResetEmsState();
  ResetDiskTypesState();
  ResetTrackStoreState();
  ResetProgressDisplayState();
  ResetCopyState();
  ResetImageFileState();
}

// The switch counts only as the sole argument; with a second argument beside it, it is ignored.
bool ResetRequested(const std::vector<std::string>& args) {
  return args.size() == 1 && (args[0] == "/r" || args[0] == "/R");
}

// False when the configuration file could not be read.
bool DrawScreenSkeleton(bool reset_settings) {
  HideCursor();
  pc::TextBackground(colour::kBlue);
  pc::ClearScreen();
  SetColours(colour::kBlue, colour::kWhite);
  pc::GotoXY(30, 1);
  pc::WriteText(kTitleLine);
  pc::LineBreak();
  pc::GotoXY(5, 2);
  pc::WriteText(kCreditLine);
  pc::LineBreak();
  SetColours(colour::kCyan, colour::kBlack);
  for (int column = 1; column <= 80; ++column) {
    WriteAt(column, 3, " ");
    WriteAt(column, 24, " ");
  }
  WriteAt(9, 3, kMenuTitles);
  SetColours(colour::kLightGrey, colour::kBlack);
  for (int row = 4; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) WriteAt(column, row, " ");
  }
  // The settings must be loaded before the option table is drawn, since the table shows them and
  // derives MaxTrack from them. The file has to be readable even when the reset switch discards
  // its values on the next line.
  if (!LoadSettings()) return false;
  if (reset_settings) ResetSettings();
  DrawOptionTable();
  ResetTimerDisplays();
  DrawLegend();
  DrawTrackMapFrame();
  return true;
}

// Only a second Esc ends the program; any other key, not just Enter, goes back to the menu.
void ConfirmQuit() {
  ClearPromptRow();
  SetColours(colour::kCyan, colour::kBlack);
  WriteAt(5, kPromptRow, copier_contract::kLeavePrompt);
  const uint8_t answer = WaitForScanCode();
  if (answer == key::kEsc) QuitRequested = true;
  ClearPromptRow();
}

void RunMenuLoop() {
  // Bar and help are drawn again on every turn because the commands clear and reuse row 25.
  while (!QuitRequested) {
    DrawMenuBar();
    DrawMenuHelp();
    const uint8_t scan = WaitForScanCode();
    if (scan == key::kEsc) {
      ConfirmQuit();
    } else if (scan == key::kLeft) {
      // The menu wraps: Left from 1 goes to 7 and Right from 7 to 1. These bounds must match the
      // size of kMenu, which is indexed with MenuPosition - 1 without a check below.
      MenuPosition = MenuPosition == 1 ? 7 : MenuPosition - 1;
    } else if (scan == key::kRight) {
      MenuPosition = MenuPosition == 7 ? 1 : MenuPosition + 1;
    }
    DrawMenuBar();
    DrawMenuHelp();
    if (scan == key::kEnter || scan == key::kSpace) kMenu[MenuPosition - 1].run();
  }
}

// A fatal error on the configuration file: the machine is given back as it was found.
int EndWithFileError(std::string_view report) {
  SetColours(colour::kBlack, colour::kLightGrey);
  pc::ClearScreen();
  pc::WriteText(report);
  pc::LineBreak();
  ShowCursor();
  return 1;
}

}  // namespace

void DrawMenuBar() {
  for (int position = 1; position <= 7; ++position) {
    pc::GotoXY(kMenu[position - 1].column, 3);
    MenuItemColours(position);
    pc::WriteText(kMenu[position - 1].title);
  }
}

void DrawMenuHelp() {
  ClearStatusRow();
  pc::GotoXY(5, kStatusRow);
  SetColours(colour::kBlue, colour::kWhite);
  if (MenuPosition >= 1 && MenuPosition <= 7) pc::WriteText(kMenu[MenuPosition - 1].help);
}

void InstallBreakGuard() {
  // A second installation would save the guard's own address as the old vector, and
  // RemoveBreakGuard could then no longer restore the real one.
  if (guard_marker == kGuardInstalled) return;
  guard_marker = kGuardInstalled;
  pc::Registers regs;
  // DOS function 35h returns the vector of interrupt 1Bh in ES:BX; function 25h below sets it from
  // DS:DX.
  regs.ax = 0x351B;
  pc::Intr(0x21, regs);
  saved_break_segment = regs.es;
  saved_break_offset = regs.bx;
  pc::FarPtr handler = pc::HandlerAddress(BreakGuardHandler);
  regs = {};
  regs.ax = 0x251B;
  regs.ds = pc::FarSegment(handler);
  regs.dx = pc::FarOffset(handler);
  pc::Intr(0x21, regs);
}

// Call this only after InstallBreakGuard: it writes back the saved address without looking at the
// marker. Clearing the marker lets a later installation save the vector anew.
void RemoveBreakGuard() {
  guard_marker = 0;
  pc::Registers regs;
  regs.ax = 0x251B;
  regs.ds = saved_break_segment;
  regs.dx = saved_break_offset;
  pc::Intr(0x21, regs);
}

std::vector<uint32_t> LeastHeapBlocks() { return {kSlotBytes, kSlotBytes}; }

int TrackdupMain(const std::vector<std::string>& args) {
  ResetProgramState();
  // A result of 1 means the file did not open. The test comes before the guard and the memory are
  // taken, so this return has nothing to undo.
  if (FileTest("trdup.cfg", 'o') == 1) {
    pc::WriteText("Configation file (TRDUP.CFG) not found!");
    pc::LineBreak();
    return 0;
  }
  InstallBreakGuard();
  LastMemoryCylinder = ComputeLastMemoryCylinder(pc::HeapFreeBytes());
  AllocateTrackStore();
  EmsSetUp();
  // An EMS page is 16 KB, added to the 640 KB of conventional memory: 64 pages give 1664.
  TotalMemoryK = static_cast<uint16_t>(16 * EmsState.PagesAllocated + 640);
  if (!DrawScreenSkeleton(ResetRequested(args))) {
    ReleaseTrackStore();
    // The handle is released only when pages were allocated.
    if (EmsState.PagesAllocated != 0) EmsRelease(EmsState.Handle);
    RemoveBreakGuard();
    return EndWithFileError("Error reading the configuration file (TRDUP.CFG)!");
  }
  QuitRequested = false;
  MenuPosition = 1;
  PokeWord(0x0000, 0x020D, 0x1202);
  RunMenuLoop();

  SetColours(colour::kBlack, colour::kLightGrey);
  pc::ClearScreen();
  ReleaseTrackStore();
  // The result is kept until memory, cursor and break vector are given back, so a failed save
  // still ends with the full clean-up and only then reports and returns 1.
  bool saved = SaveSettings();
  if (EmsState.PagesAllocated != 0) EmsRelease(EmsState.Handle);
  pc::LineBreak();
  ShowCursor();
  RemoveBreakGuard();
  if (!saved) {
    pc::WriteText("Error writing the configuration file (TRDUP.CFG)! The settings were not saved.");
    pc::LineBreak();
    return 1;
  }
  return 0;
}
