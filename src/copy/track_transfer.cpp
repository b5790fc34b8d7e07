#include "copy/track_transfer.h"

#include "copy/copy_command.h"
#include "machine/dos_bios.h"
#include "settings/settings.h"

SideRange SidesOfSetting() {
  if (CopySettings.Sides == "Side 0") return {0, 0};
  if (CopySettings.Sides == "Side 1") return {1, 1};
  return {0, 1};
}

void PrepareDrive(uint8_t drive, uint8_t dasd_type) {
  pc::Registers regs;
  regs.set_dl(drive);
  pc::Intr(0x13, regs);
  regs = {};
  regs.set_ah(0x17);
  regs.set_al(dasd_type);
  regs.set_dl(drive);
  pc::Intr(0x13, regs);
}

uint8_t TrackRequest(uint8_t function, uint8_t sectors, int16_t cylinder, int16_t side, uint8_t drive,
                     pc::FarPtr buffer) {
  pc::Registers regs;
  regs.set_ah(function);
  regs.set_al(sectors);
  regs.set_ch(static_cast<uint8_t>(cylinder));
  regs.set_cl(0x01);
  regs.set_dh(static_cast<uint8_t>(side));
  regs.set_dl(drive);
  regs.es = PtrSegment(buffer);
  regs.bx = PtrOffset(buffer);
  pc::Intr(0x13, regs);
  return regs.ah();
}

bool PhaseGeometry(const TypeString& type, DiskGeometry& geometry) {
  if (LookUpGeometry(type, geometry)) return true;
  ShowStopMessage("Unknown disk type! Press a key to menu.");
  WaitAfterStopMessage();
  CopyState = kCopyNotStarted;
  return false;
}
