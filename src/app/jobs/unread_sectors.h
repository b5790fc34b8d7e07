// The sectors a copy's source could not give are written to the target as they were read
// (or as zeros): the target records them as unreadable, or with a CRC error, where its form
// keeps such marks, so that what is told of the copy later is the truth.
#pragma once
#include "pc/disk/diskette_drives.h"

namespace app::jobs {

// From the requests of the run: each source track whose read failed and that the job wrote
// to the target, from the sector that failed to the end of the read.
void MarkUnreadOnTarget(pc::DisketteDrives& drives, int source_drive, int target_drive);

}  // namespace app::jobs
