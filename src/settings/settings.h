// The one record of everything the user can choose, and its configuration file.
#pragma once
#include <cstdint>

#include "machine/pstring.h"

struct CopySettingsRecord {
  char SourceDrive = 'A';  // 'A', 'B' or 'F' (the image file SourceFile)
  char TargetDrive = 'A';
  TypeString SourceType = "1.2M";  // "1.2M", "1.4M", "360K", "720K" or "Auto"
  TypeString TargetType = "1.2M";
  PString<7> Verify = "Disable";   // "Disable" or "Enable " (with its blank)
  PString<6> Sides = "Double";     // "Double", "Side 0" or "Side 1"
  PathString TempPath = "D:\\TRACKDUP.TMP";
  PathString SourceFile = "C:\\1.DAT";
  PathString TargetFile = "C:\\1.DAT";
  int16_t StartTrack = 0;  // first and last cylinder of the copy range
  int16_t EndTrack = 79;
  int16_t MaxTrack = 79;   // derived by every drawing of the option table
};

extern CopySettingsRecord CopySettings;

// False on an input or output error of the file (a fatal condition for the caller).
// Whatever the file holds, the range it gives lies within 0..81 and starts at or before its end.
bool LoadSettings();
bool SaveSettings();
void ResetSettings();

void ResetSettingsState();
