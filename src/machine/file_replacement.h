// A file written beside the one it replaces and put in its place only once it is whole, so
// a write that fails or is cut off never costs the old file.
#pragma once
#include <cstdint>

#include "machine/pstring.h"

struct FileReplacement {
  PathString name;    // the file the new one replaces (it need not exist)
  PathString beside;  // where the new one is written: a name DOS made up in its folder
  uint16_t handle = 0;
};

// Creates the beside file for writing, under a name no file had; false when the old file is
// there but may not be replaced (read-only, a folder, another writer's) or the beside file
// cannot be created.
bool BeginReplacement(const PathString& name, FileReplacement& replacement);
// Closes the new file, deletes the old one and gives the new one its name; false when that
// failed: the old file then stays, or, once it is gone, the new one keeps its beside name.
bool CompleteReplacement(const FileReplacement& replacement);
// Closes and deletes the new file; the old one stays as it was.
void AbandonReplacement(const FileReplacement& replacement);
