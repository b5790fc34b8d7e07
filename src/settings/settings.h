// The one record of everything the user can choose, and its configuration file.
#pragma once
#include <cstdint>

#include "machine/pstring.h"

struct CopySettingsRecord {
  char SourceDrive = 'A';  // 'A', 'B' or 'F' (the image file SourceFile)
  char TargetDrive = 'A';
  TypeString SourceType;   // "1.2M", "1.4M", "360K", "720K" or "Auto"
  TypeString TargetType;
  PString<7> Verify;       // "Disable" or "Enable " (with its blank)
  PString<6> Sides;        // "Double", "Side 0" or "Side 1"
  PathString TempPath;
  PathString SourceFile;
  PathString TargetFile;
  int16_t StartTrack = 0;  // first and last cylinder of the copy range
  int16_t EndTrack = 79;
  int16_t MaxTrack = 79;   // derived by every drawing of the option table
};

extern CopySettingsRecord CopySettings;

// False on an input or output error of the file (a fatal condition for the caller).
bool LoadSettings();
bool SaveSettings();
void ResetSettings();

void ResetSettingsState();
