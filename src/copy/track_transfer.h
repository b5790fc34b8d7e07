// What the phases share: the walk over the copy range, the side range, the drive set-up,
// and the refusal of a type that names no format.
#pragma once
#include <cstdint>

#include "copy/copy_command.h"
#include "machine/disk_types.h"
#include "settings/settings.h"
#include "pc/pc.h"

struct SideRange {
  int16_t first = 0, last = 1;
};
// "Double": 0 to 1, "Side 0": 0 to 0, "Side 1": 1 to 1.
SideRange SidesOfSetting();

// The one order in which every phase meets the tracks: cylinder by cylinder up the copy
// range, the sides in order within each. A track is handed to `step` only while CopyState
// is 0; after a stop the walk passes the rest by. Source and target phases that walk alike
// find every track at the place the track store gave it.
template <typename Step>
void WalkCopyRange(SideRange sides, Step step) {
  for (int16_t cylinder = CopySettings.StartTrack; cylinder <= CopySettings.EndTrack; ++cylinder) {
    for (int16_t side = sides.first; side <= sides.last; ++side) {
      if (CopyState == kCopyGoOn) step(cylinder, side);
    }
  }
}

// Reset of the diskette system, then the density of the format; neither result matters.
void PrepareDrive(uint8_t drive, uint8_t dasd_type);

// The geometry of a phase's type; for a text that names no format the phase cannot run:
// the message is shown and CopyState says so.
bool PhaseGeometry(const TypeString& type, DiskGeometry& geometry);
