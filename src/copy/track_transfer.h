// What the read and write phases share: the drive set-up,
// the side range, and the refusal of a type that names no format.
#pragma once
#include <cstdint>

#include "machine/disk_types.h"
#include "pc/pc.h"

struct SideRange {
  int16_t first = 0, last = 1;
};
// "Double": 0 to 1, "Side 0": 0 to 0, "Side 1": 1 to 1.
SideRange SidesOfSetting();

// Reset of the diskette system, then the density of the format; neither result matters.
void PrepareDrive(uint8_t drive, uint8_t dasd_type);

// The geometry of a phase's type; for a text that names no format the phase cannot run:
// the message is shown and CopyState says so.
bool PhaseGeometry(const TypeString& type, DiskGeometry& geometry);
