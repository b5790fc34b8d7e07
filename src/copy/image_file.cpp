#include "copy/image_file.h"

#include <string_view>

#include "copy/copy_command.h"
#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "copy/track_transfer.h"
#include "machine/disk_types.h"
#include "machine/dos_bios.h"
#include "machine/file_replacement.h"
#include "pc/pc.h"
#include "settings/option_table.h"
#include "settings/settings.h"
#include "shell/copier_contract.h"
#include "shell/screen_kit.h"

namespace {

using copier_contract::kTdHeaderBytes, copier_contract::kTdMagic, copier_contract::kTdMapOffset,
    copier_contract::kTdTypeOffset;

// The phase's own state; MoveEmsRecord works on the track the loop is at.
struct FileTransferRecord {
  uint8_t mode = 0;
  uint16_t image_handle = 0;
  FileReplacement image;  // an image write goes beside the target until it is done
  uint16_t temp_handle = 0;
  uint8_t type_code = kNoDiskType;  // the format of every record of the phase
  int16_t cylinder = 0;
  int16_t side = 0;
};
FileTransferRecord Phase;

// The 200-byte header buffer, in the program's data segment for the whole run.
pc::FarPtr image_header = 0;

pc::FarPtr HeaderBuffer() {
  if (image_header == 0) image_header = pc::StaticData(kTdHeaderBytes);
  return image_header;
}
uint8_t HeaderByte(uint16_t index) {
  return pc::ReadByte(PtrSegment(HeaderBuffer()), static_cast<uint16_t>(PtrOffset(HeaderBuffer()) + index));
}
void SetHeaderByte(uint16_t index, uint8_t value) {
  pc::WriteByte(PtrSegment(HeaderBuffer()), static_cast<uint16_t>(PtrOffset(HeaderBuffer()) + index), value);
}
void ClearHeader() {
  for (uint16_t i = 0; i < kTdHeaderBytes; ++i) SetHeaderByte(i, 0);
}

// An image holds the whole disk: cylinders 0 to 39 for "360K", 0 to 79 for the others.
int16_t LastImageCylinder(uint8_t code) { return code == kType360K ? 39 : 79; }

uint16_t RecordSizeOf(uint8_t code) {
  TypeString name;
  DiskTypeName(code, name);
  DiskGeometry geometry;
  return LookUpGeometry(name, geometry) ? geometry.record_size : 0;
}

// The format whose whole disk the store holds, told by the record size the source phase used
// and the range it walked; none when the copy covers less than a whole disk of one format.
uint8_t WholeDiskTypeOfStore() {
  if (CopySettings.StartTrack != 0 || !(CopySettings.Sides == "Double")) return kNoDiskType;
  for (uint8_t code = kType12M; code <= kType720K; ++code) {
    if (RecordSizeOf(code) == TrackStore.RecordSize && LastImageCylinder(code) == CopySettings.EndTrack) return code;
  }
  return kNoDiskType;
}

bool Writing() { return Phase.mode == kImageWrite; }

// A failure stops the phase: its message at once, and the remaining tracks pass by.
void Fail(std::string_view message) {
  ShowMessageAndWait(message);
  CopyState = kCopyFullOrProtected;
}

// A phase that cannot begin moves no record; always false.
bool Refuse(std::string_view message) {
  ShowMessageAndWait(message);
  CopyState = kCopyNotStarted;
  return false;
}

// One record between the image file and PC memory; false (after the message) when fewer
// than R bytes moved.
bool MoveImageRecord(pc::FarPtr buffer) {
  auto file_call = Writing() ? FileWrite : FileRead;
  file_call(PtrSegment(buffer), PtrOffset(buffer), TrackStore.RecordSize, Phase.image_handle);
  if (GetLastStatus() == TrackStore.RecordSize) return true;
  Fail(Writing() ? "Disk full!" : "Source file error!");
  return false;
}

bool MoveThroughTempFile(pc::FarPtr buffer) {
  if (Writing()) {
    if (ReadTempRecord(Phase.temp_handle, Phase.side)) return MoveImageRecord(buffer);
    Fail("Temp-file error!");
    return false;
  }
  if (!MoveImageRecord(buffer)) return false;
  if (WriteTempRecord(Phase.temp_handle, Phase.side)) return true;
  Fail("Temp-file full!");
  return false;
}

void DrawCurrentCell() {
  DrawTrackCell(Phase.cylinder, Phase.side, Writing() ? 'W' : TrackMap.at(Phase.cylinder, Phase.side));
}

void PollForEsc() {
  if (PollKey() == key::kEsc) CopyState = kCopyUserAborted;
}

void EndTrackStep() {
  UpdatePhaseTimer(Writing() ? 1 : 0);
  PollForEsc();
}

void MoveTrack() {
  TrackPlace place = ChooseTrackPlace(Phase.cylinder);
  if (place.tier == TrackPlace::Tier::kEms) {
    MoveEmsRecord();
    return;
  }
  DrawCurrentCell();
  pc::FarPtr buffer = PlaceBuffer(place, Phase.side);
  bool moved = place.tier == TrackPlace::Tier::kMemory ? MoveImageRecord(buffer) : MoveThroughTempFile(buffer);
  if (moved) EndTrackStep();
}

// Opens what the mode needs, the file that is only read first, so a failure leaves no
// file behind; false (after the message) when one of them cannot be opened.
bool OpenFiles() {
  if (Writing()) {
    Phase.temp_handle = FileOpen(CopySettings.TempPath);
    if (GetLastStatus() != 0) return Refuse("Error in temp file!");
    if (BeginReplacement(CopySettings.TargetFile, Phase.image)) {
      Phase.image_handle = Phase.image.handle;
      return true;
    }
    FileClose(Phase.temp_handle);
    return Refuse("Can't create image file!");
  }
  Phase.image_handle = FileOpen(CopySettings.TargetFile);
  if (GetLastStatus() != 0) return Refuse("Can't open source file!");
  Phase.temp_handle = FileCreate(CopySettings.TempPath);
  if (GetLastStatus() == 0) return true;
  FileClose(Phase.image_handle);
  return Refuse("Error in temp file!");
}

// A written image takes the target's place when it ends whole or by Esc; after a failed
// write the target stays as it was, for an incomplete image is no image.
void CloseImage() {
  if (!Writing()) {
    FileClose(Phase.image_handle);
  } else if (CopyState == kCopyFullOrProtected) {
    AbandonReplacement(Phase.image);
  } else if (!CompleteReplacement(Phase.image)) {
    ShowMessageAndWait("Can't create image file!");
  }
}

void ReportEnd() {
  if (CopyState == kCopyUserAborted) {
    ShowStopMessage("User aborted! Press a key to menu.");
    WaitAfterStopMessage();
  } else if (CopyState == kCopyNoImageMagic) {
    ClearPromptRow();
    ClearStatusRow();
    ShowMessageAndWait("Source file did not made by TRACKDUP v5!");
  }
}

}  // namespace

int16_t RunFileTransferPhase(uint8_t mode) {
  CopyState = kCopyGoOn;
  Phase = {};
  Phase.mode = mode;
  if (Writing()) {
    // The header must name the format the records really have, whatever TargetType says.
    Phase.type_code = WholeDiskTypeOfStore();
    if (Phase.type_code == kNoDiskType) {
      Refuse("Image needs whole disk!");
      return CopyState;
    }
  }
  if (!OpenFiles()) return CopyState;
  if (Writing()) {
    WriteImageHeader(Phase.image_handle);
  } else {
    ReadImageHeader(Phase.image_handle);
  }
  TrackStore.RecordSize = RecordSizeOf(Phase.type_code);
  TrackStore.TrackCounter = 0;
  StartPhaseTimer();
  // An image holds both sides of every cylinder, whatever Sides says.
  WalkCopyRange(SideRange{0, 1}, [](int16_t cylinder, int16_t side) {
    Phase.cylinder = cylinder;
    Phase.side = side;
    MoveTrack();
  });
  FileClose(Phase.temp_handle);
  CloseImage();
  ReportEnd();
  return CopyState;
}

void WriteImageHeader(uint16_t image_handle) {
  ClearHeader();  // the reserved bytes 167-199 are written as zeros
  SetHeaderByte(0, kTdMagic[0]);
  SetHeaderByte(1, kTdMagic[1]);
  SetHeaderByte(kTdTypeOffset, Phase.type_code);
  for (uint16_t cell = 0; cell < kMapCells; ++cell) {
    SetHeaderByte(static_cast<uint16_t>(kTdMapOffset + cell), static_cast<uint8_t>(TrackMap.cells[cell]));
  }
  // A disk too full for the header shows at the first record.
  FileWrite(PtrSegment(HeaderBuffer()), PtrOffset(HeaderBuffer()), kTdHeaderBytes, image_handle);
}

void ReadImageHeader(uint16_t image_handle) {
  CopySettings.StartTrack = 0;
  CopySettings.Sides = "Double";
  ClearHeader();  // a short file must not find the bytes of an earlier header
  FileRead(PtrSegment(HeaderBuffer()), PtrOffset(HeaderBuffer()), kTdHeaderBytes, image_handle);
  bool whole_header = GetLastStatus() == kTdHeaderBytes;
  if (HeaderByte(0) != kTdMagic[0] || HeaderByte(1) != kTdMagic[1]) {
    CopyState = kCopyNoImageMagic;
    return;
  }
  uint8_t code = HeaderByte(kTdTypeOffset);
  if (!whole_header || code < kType12M || code > kType720K) {
    Fail("Source file error!");  // no format to size the records by
    return;
  }
  Phase.type_code = code;
  DiskTypeName(code, CopySettings.SourceType);
  CopySettings.TargetType = CopySettings.SourceType;
  CopySettings.EndTrack = LastImageCylinder(code);
  for (uint16_t cell = 0; cell < kMapCells; ++cell) {
    TrackMap.cells[cell] = static_cast<char>(HeaderByte(static_cast<uint16_t>(kTdMapOffset + cell)));
  }
  DrawOptionTable();
}

void MoveEmsRecord() {
  MapEmsWindow();
  DrawCurrentCell();
  if (!MoveImageRecord(PlaceBuffer({TrackPlace::Tier::kEms, 0}, Phase.side))) return;
  EndTrackStep();
  AdvanceEmsWindow(TrackStore.RecordSize);
  PollForEsc();
}

void ResetImageFileState() {
  Phase = {};
  image_header = 0;
}
