// The target write phase: every track from the track store onto the target drive,
// formatting a track where it cannot be written.
#pragma once

void WriteTargetDisk();
