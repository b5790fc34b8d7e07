// TEMPORARY during the first build-up: parts that other engineers are writing right now.
// Each one deletes its entries here when its own file lands. This file must be gone at the end.
#include "copy/copy_command.h"
#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "machine/disk_types.h"
#include "machine/ems_access.h"
#include "settings/option_table.h"
#include "settings/settings.h"

// settings (settings.cpp)
CopySettingsRecord CopySettings;
bool LoadSettings() { return true; }
bool SaveSettings() { return true; }
void ResetSettings() {}
void ResetSettingsState() {}
// option table (option_table.cpp)
uint16_t FreeMemoryK = 0;
void DrawOptionTable() {}
void DiskTypeName(uint8_t, TypeString&) {}
void ResetOptionTableState() {}
// expanded memory (ems_access.cpp)
EmsStateRecord EmsState;
void EmsRelease(uint16_t) {}
void EmsMapPage(uint16_t, uint16_t, uint8_t) {}
void EmsSetUp() {}
void ResetEmsState() {}
// progress display (progress_display.cpp)
void DrawTrackCell(int16_t, int16_t, char) {}
void DrawTrackMapFrame() {}
void DrawLegend() {}
void ResetTimerDisplays() {}
void ResetProgressDisplayState() {}
// copy command (copy_command.cpp)
int16_t CopyState = 0;
void RunCopyCommand() {}
void ResetCopyState() {}
// image files (image_file.cpp)
#include "copy/image_file.h"
int16_t RunFileTransferPhase(uint8_t) { return 0; }
void ResetImageFileState() {}
