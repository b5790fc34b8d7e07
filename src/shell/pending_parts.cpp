// TEMPORARY during the first build-up: parts that other engineers are writing right now.
// Each one deletes its entries here when its own file lands. This file must be gone at the end.
#include "copy/copy_command.h"
#include "copy/track_store.h"
#include "machine/disk_types.h"

// image files (image_file.cpp)
#include "copy/image_file.h"
int16_t RunFileTransferPhase(uint8_t) { return 0; }
void ResetImageFileState() {}
