// The source read phase: every track of the range from the source drive into the track store.
#pragma once

void ReadSourceDisk();
