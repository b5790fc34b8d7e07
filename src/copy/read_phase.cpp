#include "copy/read_phase.h"

#include "copy/copy_command.h"
#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "copy/track_transfer.h"
#include "machine/disk_types.h"
#include "machine/dos_bios.h"
#include "settings/settings.h"
#include "shell/screen_kit.h"

namespace {

// One track into its place. A failed read keeps its place (and its temp record), so the
// target phase stays in step; only a drive that is not ready, a full temp drive or Esc stop.
void ReadTrack(int16_t cylinder, int16_t side, const DiskGeometry& geometry, uint8_t drive, uint16_t temp_handle) {
  TrackPlace place = ChooseTrackPlace(cylinder);
  DrawTrackCell(cylinder, side, 'R');
  if (place.tier == TrackPlace::Tier::kEms) MapEmsWindow();
  uint8_t status = TrackRequest(0x02, geometry.sectors, cylinder, side, drive, PlaceBuffer(place, side));
  UpdatePhaseTimer(0);
  TrackMap.at(cylinder, side) = status == 0 ? 'R' : '#';
  if (status != 0) DrawTrackCell(cylinder, side, '#');
  if (status == kBiosNotReady) CopyState = kCopyDriveNotReady;
  if (place.tier == TrackPlace::Tier::kEms) AdvanceEmsWindow(TrackStore.RecordSize);
  if (place.tier == TrackPlace::Tier::kTempFile && CopyState == kCopyGoOn && !WriteTempRecord(temp_handle, side)) {
    CopyState = kCopyFullOrProtected;
  }
  if (PollKey() == key::kEsc) CopyState = kCopyUserAborted;
}

}  // namespace

void ReadSourceDisk() {
  DiskGeometry geometry;
  if (!PhaseGeometry(CopySettings.SourceType, geometry)) return;
  TrackStore.RecordSize = geometry.record_size;
  uint8_t drive = DriveNumber(CopySettings.SourceDrive);
  PrepareDrive(drive, geometry.dasd_type);
  TrackStore.TrackCounter = 0;
  CopyState = kCopyGoOn;
  ReadFirstSector(1);
  StartPhaseTimer();
  uint16_t temp_handle = FileCreate(CopySettings.TempPath);
  if (GetLastStatus() != 0) {
    ShowMessageAndWait("Error in temp file!");
    CopyState = kCopyNotStarted;
    return;
  }
  WalkCopyRange(SidesOfSetting(), [&](int16_t cylinder, int16_t side) {
    ReadTrack(cylinder, side, geometry, drive, temp_handle);
  });
  FileClose(temp_handle);
  if (const char* message = StopMessageOf(CopyState, "Temp-drive full! Press a key to menu.")) {
    ShowStopMessage(message);
    FileDelete(CopySettings.TempPath);  // a stopped copy leaves no partial temp file behind
    WaitAfterStopMessage();
  }
}
