/*
 * Settles what a phase needs before its walk: the sides, a reset drive and the format's geometry,
 * without which CopyState is set to not started.
 */
#include "copy/track_transfer.h"

#include "copy/copy_command.h"
#include "settings/settings.h"

SideRange SidesOfSetting() {
  if (CopySettings.Sides == "Side 0") return {0, 0};
  if (CopySettings.Sides == "Side 1") return {1, 1};
  // Any other text also means both sides.
  return {0, 1};
}

void PrepareDrive(uint8_t drive, uint8_t dasd_type) {
  pc::Registers regs;
  regs.set_dl(drive);
  pc::Intr(0x13, regs);
  SetDasdType(dasd_type, drive);
}

bool PhaseGeometry(const TypeString& type, DiskGeometry& geometry) {
  if (LookUpGeometry(type, geometry)) return true;
  ShowStopMessage("Unknown disk type! Press a key to menu.");
  WaitAfterStopMessage();
  CopyState = kCopyNotStarted;
  return false;
}
