/*
 * Draws the option box on rows 14 to 23 from CopySettings and brings dependent settings into line
 * while doing so. A redraw is therefore not read-only: it can change the track range and the
 * sides, and it sets MaxTrack and the free memory figure. Each of these is settled before the text
 * that shows it is written, so the order of the steps matters.
 */
#include "settings/option_table.h"

#include <algorithm>
#include <string>

#include "machine/ems_access.h"
#include "pc/pc.h"
#include "settings/settings.h"
#include "shell/copier_contract.h"
#include "shell/screen_kit.h"
#include "shell/trackdup_main.h"

uint16_t FreeMemoryK = 0;

namespace {

constexpr int kLeft = 7, kRight = 73, kTop = 14, kSeparator = 16, kBottom = 23;
constexpr uint8_t kDouble = 0xCD, kSingle = 0xC4, kSideBar = 0xBA;

// The position must lie on the 80 x 25 screen: GotoXY ignores any other, and the character would
// land wherever the cursor already was.
void CharAt(int column, int row, uint8_t character) {
  pc::GotoXY(column, row);
  pc::WriteChar(character);
}

void Blank(int row, int first_column, int last_column) {
  for (int column = first_column; column <= last_column; ++column) CharAt(column, row, ' ');
}

void DrawBorder() {
  for (int column = kLeft + 1; column < kRight; ++column) {
    CharAt(column, kTop, kDouble);
    CharAt(column, kBottom, kDouble);
    CharAt(column, kSeparator, kSingle);
  }
  for (int row = kTop + 1; row < kBottom; ++row) {
    CharAt(kLeft, row, kSideBar);
    CharAt(kRight, row, kSideBar);
  }
  // Corners and junctions come last, since the side loop has also put plain bars at both ends of
  // the separator row.
  CharAt(kLeft, kTop, 0xC9);
  CharAt(kRight, kTop, 0xBB);
  CharAt(kLeft, kSeparator, 0xC7);
  CharAt(kRight, kSeparator, 0xB6);
  CharAt(kLeft, kBottom, 0xC8);
  CharAt(kRight, kBottom, 0xBC);
}

bool IsFile(char drive) { return drive == 'F'; }

// The last cylinder of a whole disk of the type; "Auto" and unknown texts count as 40 cylinders.
int16_t LastCylinderOf(const TypeString& type) {
  // Cylinders count from 0, so 79 means 80 cylinders.
  return type == "1.2M" || type == "1.4M" || type == "720K" ? 79 : 39;
}

void DrawEnd(int row, std::string_view label, char drive, const PathString& file, const TypeString& type) {
  pc::GotoXY(10, row);
  pc::WriteText(label);
  if (IsFile(drive)) {
    pc::WriteText(file.view());
  } else {
    pc::WriteChar(static_cast<uint8_t>(drive));
    pc::WriteText("  ,  Type : ");
    pc::WriteText(type.view());
  }
}

// Kilobytes of one cylinder in a memory slot for the type, or nothing for a text of no known type.
int CylinderKOf(const TypeString& type) {
  // Two sides of 15 sectors of 512 bytes make 15K; "Auto" is reckoned at this size too, though
  // LastCylinderOf gives it 40 cylinders.
  if (type == "Auto" || type == "1.2M") return 15;
  if (type == "1.4M") return 18;
  if (type == "360K" || type == "720K") return 9;
  return 0;
}

// With fewer than 92,500 bytes free N + 1 is below 0; no slots then hold nothing, so only
// the EMS pages count.
void UpdateFreeMemoryK() {
  const int cylinder_k = CylinderKOf(CopySettings.SourceType);
  // An unknown type leaves the previous figure standing.
  if (cylinder_k == 0) return;
  const int memory_slots = std::max(LastMemoryCylinder + 1, 0);
  // An EMS page holds 16K. With LastMemoryCylinder 20, type "1.4M" and 4 pages: 21 * 18 + 64 =
  // 442.
  FreeMemoryK = static_cast<uint16_t>(memory_slots * cylinder_k + 16 * EmsState.PagesAllocated);
}

}  // namespace

// Everything in the box is blue on light grey.
void DrawOptionTable() {
  SetColours(colour::kLightGrey, colour::kBlue);
  Blank(17, 10, 72);
  Blank(18, 10, 72);
  // Stops at column 55, so whatever follows the three time labels, from column 59 on, survives a
  // redraw.
  for (int row = 18; row <= 21; ++row) Blank(row, 10, 55);
  DrawBorder();
  WriteAt(31, 15, "Option setting table");

  DrawEnd(17, "Source drive : ", CopySettings.SourceDrive, CopySettings.SourceFile, CopySettings.SourceType);
  // A file target takes the whole source disk, replacing any range chosen before; with a drive as
  // target the range stays.
  if (IsFile(CopySettings.TargetDrive)) {
    CopySettings.StartTrack = 0;
    CopySettings.EndTrack = LastCylinderOf(CopySettings.SourceType);
  }
  DrawEnd(18, "Target drive : ", CopySettings.TargetDrive, CopySettings.TargetFile, CopySettings.TargetType);
  CopySettings.MaxTrack = LastCylinderOf(CopySettings.SourceType);
  if (IsFile(CopySettings.TargetDrive) || IsFile(CopySettings.SourceDrive)) CopySettings.Sides = "Double";

  WriteAt(10, 19, "Verify when format : ");
  pc::WriteText(CopySettings.Verify.view());
  WriteAt(10, 20, "No. of side for copy : ");
  pc::WriteText(CopySettings.Sides.view());
  WriteAt(10, 21, "Path of Temp-file : ");
  pc::WriteText(CopySettings.TempPath.view());

  // Written after the source, so a file name of more than 19 characters is overwritten from column
  // 44.
  WriteAt(44, 17, "  Copy range <track> : ");
  pc::WriteText(std::to_string(CopySettings.StartTrack) + "-" + std::to_string(CopySettings.EndTrack));

  WriteAt(46, 19, "Read time  : ");
  WriteAt(46, 20, "write time : ");
  WriteAt(46, 21, "Total time : ");

  UpdateFreeMemoryK();
  WriteAt(46, 18, "Free memory : ");
  pc::WriteText(std::to_string(FreeMemoryK) + "/" + std::to_string(TotalMemoryK) + "K");
}

// A code without an entry in the table leaves destination as it was.
void DiskTypeName(uint8_t code, TypeString& destination) {
  for (const copier_contract::DiskTypeFacts& type : copier_contract::kDiskTypes)
    if (type.code == code) destination = type.name;
}

void ResetOptionTableState() { FreeMemoryK = 0; }
