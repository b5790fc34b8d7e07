/*
 * Replays the walk of the read phase, fetching each track from the place it was stored in and
 * writing it to the target drive. A failed write leads to one format and one rewrite, unless the
 * status itself stops the copy. CopyState carries every stop: the track code sets it, the walk
 * then skips the remaining tracks, and the closing code turns it into a message.
 */
#include "copy/write_phase.h"

#include "copy/copy_command.h"
#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "copy/track_transfer.h"
#include "machine/disk_types.h"
#include "machine/dos_bios.h"
#include "pc/pc.h"
#include "settings/settings.h"
#include "shell/screen_kit.h"

namespace {

// Tracks read as one format are written as that format: a differing target type is
// replaced whatever the user answers. False when the user leaves.
bool ConfirmTypeMismatch() {
  if (CopySettings.SourceType == CopySettings.TargetType) return true;
  ShowPrompt("Error! Drive type not the same!");
  pc::ReadKey();
  ShowPrompt("<Enter> = continuous , <Esc> = exit to main");
  const uint8_t continue_key = WaitForScanCode();
  ClearPromptRow();
  // FormatTrack reads this setting too, so replacing it keeps the density used for formatting in
  // line with the geometry used for writing.
  CopySettings.TargetType = CopySettings.SourceType;
  return continue_key != key::kEsc;
}

void JudgeStoppingStatus(uint8_t status) {
  // Other statuses leave CopyState alone, which is what lets WriteTrack go on to format the track.
  if (status == kBiosWriteProtected) CopyState = kCopyFullOrProtected;
  if (status == kBiosNotReady) CopyState = kCopyDriveNotReady;
}

// A track that cannot be written is formatted (and verified, by the setting) and written once more.
void FormatAndRewrite(int16_t cylinder, int16_t side, const TrackPlace& place, const DiskGeometry& geometry,
                      uint8_t drive) {
  DrawTrackCell(cylinder, side, '#');
  // A track that fails here stays marked on the display, and the copy moves on to the next one.
  if (FormatTrack(static_cast<uint16_t>(cylinder), static_cast<uint16_t>(side)) != 0) {
    DrawTrackCell(cylinder, side, '#');
    return;
  }
  DrawTrackCell(cylinder, side, 'W');
  // The data is still in its buffer, because the EMS window advances only after this function
  // returns.
  uint8_t status = TrackRequest(0x03, geometry.sectors, cylinder, side, drive, PlaceBuffer(place, side));
  UpdatePhaseTimer(1);
  if (status != 0) DrawTrackCell(cylinder, side, '#');
  if (place.tier == TrackPlace::Tier::kMemory) JudgeStoppingStatus(status);
}

void WriteTrack(int16_t cylinder, int16_t side, const DiskGeometry& geometry, uint8_t drive, uint16_t temp_handle) {
  // Must run exactly once per track, since it advances the counter that numbers the memory slots.
  TrackPlace place = ChooseTrackPlace(cylinder);
  bool in_ems = place.tier == TrackPlace::Tier::kEms;
  if (in_ems) MapEmsWindow();
  DrawTrackCell(cylinder, side, 'W');
  // The file is read in sequence without seeking, so each temp-file track must consume its record
  // to keep the next one in step.
  if (place.tier == TrackPlace::Tier::kTempFile && !ReadTempRecord(temp_handle, side)) {
    ShowMessageAndWait("Temp drive error!");
    CopyState = kCopyTempRecordMissing;
    return;
  }
  uint8_t status = TrackRequest(0x03, geometry.sectors, cylinder, side, drive, PlaceBuffer(place, side));
  UpdatePhaseTimer(1);
  JudgeStoppingStatus(status);
  if (in_ems && (status == kBiosWriteProtected || status == kBiosNotReady)) return;  // the window stays where it is
  if (status != 0 && CopyState == kCopyGoOn) FormatAndRewrite(cylinder, side, place, geometry, drive);
  if (PollKey() == key::kEsc) CopyState = kCopyUserAborted;
  if (in_ems) {
    // Advances even when the track could not be written, as the read phase does after a failed
    // read.
    AdvanceEmsWindow(TrackStore.RecordSize);
    if (PollKey() == key::kEsc) CopyState = kCopyUserAborted;
  }
}

}  // namespace

void WriteTargetDisk() {
  uint16_t temp_handle = FileOpen(CopySettings.TempPath);
  if (GetLastStatus() != 0) {
    ShowMessageAndWait("Error in temp file!");
    return;
  }
  DiskGeometry geometry;
  // The order matters: the geometry must be looked up after the target type may have been
  // replaced.
  if (!ConfirmTypeMismatch() || !PhaseGeometry(CopySettings.TargetType, geometry)) {
    FileClose(temp_handle);
    return;
  }
  TrackStore.RecordSize = geometry.record_size;
  uint8_t drive = DriveNumber(CopySettings.TargetDrive);
  PrepareDrive(drive, geometry.dasd_type);
  TrackStore.TrackCounter = 0;
  // The target's sector goes to the first transfer buffer, not to slot 1, which may already hold a
  // source track.
  ReadFirstSector(2);
  StartPhaseTimer();
  // CopyState is not set to kCopyGoOn in this phase, so it must hold that value on entry or no
  // track is written.
  WalkCopyRange(SidesOfSetting(), [&](int16_t cylinder, int16_t side) {
    WriteTrack(cylinder, side, geometry, drive, temp_handle);
  });
  FileClose(temp_handle);
  if (const char* message = StopMessageOf(CopyState, "Write-protect error! Press a key to menu.")) {
    ShowStopMessage(message);
    WaitAfterStopMessage();
  }
  // "Temp drive error!" has been shown already; the copy command sees a plain stop.
  if (CopyState == kCopyTempRecordMissing) CopyState = kCopyUserAborted;
}
