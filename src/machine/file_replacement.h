// A file written beside the one it replaces and put in its place only once it is whole, so
// a write that fails or is cut off never costs the old file.
#pragma once
#include <cstdint>

#include "machine/pstring.h"

struct FileReplacement {
  PathString name;    // the file the new one replaces (it need not exist)
  PathString beside;  // where the new one is written: the name with the extension "$$$"
  uint16_t handle = 0;
};

// The beside name of a file: its extension (or none) replaced by "$$$", in its folder.
PathString BesideName(const PathString& name);

// Creates the beside file for writing; false when the old file is there but may not be
// replaced (read-only, a folder, another writer's), the beside file cannot be created, or
// it would be the old file itself.
bool BeginReplacement(const PathString& name, FileReplacement& replacement);
// Closes the new file, deletes the old one and gives the new one its name; false when that
// failed: the old file then stays, or, once it is gone, the new one keeps its beside name.
bool CompleteReplacement(const FileReplacement& replacement);
// Closes and deletes the new file; the old one stays as it was.
void AbandonReplacement(const FileReplacement& replacement);
