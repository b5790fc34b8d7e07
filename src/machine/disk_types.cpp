#include "machine/disk_types.h"

#include <array>
#include <string_view>

#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "machine/dos_bios.h"
#include "pc/pc.h"
#include "settings/settings.h"

uint8_t LastDetectedType = kNoDiskType;

namespace {

using DiskTypeEntry = copier_contract::DiskTypeFacts;

const DiskTypeEntry* FindDiskType(const TypeString& type) {
  for (const DiskTypeEntry& entry : copier_contract::kDiskTypes) {
    if (type == entry.name) return &entry;
  }
  return nullptr;
}

constexpr int kAddressFields = 30;
constexpr uint8_t kSectorSizeCode = 2;  // 512-byte sectors
// FormatTrack's table of (cylinder, head, sector, size code), in the data segment.
pc::FarPtr address_fields = 0;

pc::FarPtr AddressFieldTable() {
  if (address_fields == 0) address_fields = pc::StaticData(kAddressFields * 4);
  return address_fields;
}

// A request the probe makes: it goes through BiosDisk with ES:BX = 0000:0000 and head 0.
uint8_t ProbeRequest(uint16_t ax, uint16_t cx, uint8_t drive) {
  BiosDisk(ax, 0, cx, drive, 0);
  return static_cast<uint8_t>(LastStatus);
}

void SetRange(int16_t end_track) {
  CopySettings.StartTrack = 0;
  CopySettings.EndTrack = end_track;
}

}  // namespace

void SetDasdType(uint8_t dasd_type, uint8_t drive) {
  pc::Registers regs;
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

bool LookUpGeometry(const TypeString& type, DiskGeometry& geometry) {
  const DiskTypeEntry* entry = FindDiskType(type);
  if (entry == nullptr) return false;
  geometry = {entry->sectors, entry->record_size, entry->dasd_type};
  return true;
}

uint8_t DasdTypeOf(const TypeString& type) {
  const DiskTypeEntry* entry = FindDiskType(type);
  return entry == nullptr ? 2 : entry->dasd_type;
}

uint8_t DiskTypeCode(const TypeString& type) {
  const DiskTypeEntry* entry = FindDiskType(type);
  return entry == nullptr ? kNoDiskType : entry->code;
}

uint8_t DriveNumber(char letter) { return letter == 'A' ? 0 : 1; }

uint8_t ProbeDiskType(char drive_letter) {
  uint8_t drive = DriveNumber(drive_letter);
  PokeWord(0x0000, 0x020D, 0x1202);
  ProbeRequest(0x1703, 0, drive);
  uint8_t found = kNoDiskType;
  // A sector that only the larger format has decides between formats whose tests all pass.
  if (ProbeRequest(0x0401, 0x0012, drive) == 0) {
    found = kType144M;
    SetRange(79);
  }
  if (found == kNoDiskType && ProbeRequest(0x0401, 0x000F, drive) == 0) {
    found = kType12M;
    SetRange(79);
  }
  if (found == kNoDiskType) {
    ProbeRequest(0x1702, 0, drive);
    if (ProbeRequest(0x0401, 0x2909, drive) == 0) {
      found = kType720K;
      SetRange(79);
    }
  }
  if (found == kNoDiskType && ProbeRequest(0x0401, 0x2709, drive) == 0) {
    found = kType360K;
    SetRange(39);
  }
  // One last request on cylinder 1 at the found density; its status is not examined.
  if (found == kType12M || found == kType144M) {
    ProbeRequest(0x1703, 0, drive);
    ProbeRequest(0x0401, 0x01F5, drive);
  } else if (found == kType360K || found == kType720K) {
    ProbeRequest(0x1702, 0, drive);
    ProbeRequest(0x0401, 0x01F5, drive);
  }
  LastDetectedType = found;
  return found;
}

uint16_t FormatTrack(uint16_t cylinder, uint16_t head) {
  uint8_t drive = DriveNumber(CopySettings.TargetDrive);
  const auto track_cylinder = static_cast<int16_t>(cylinder), track_side = static_cast<int16_t>(head);
  DrawTrackCell(track_cylinder, track_side, 'F');
  pc::FarPtr table = AddressFieldTable();
  for (int k = 1; k <= kAddressFields; ++k) {
    auto entry = static_cast<uint16_t>(PtrOffset(table) + (k - 1) * 4);
    pc::WriteByte(PtrSegment(table), entry, static_cast<uint8_t>(cylinder));
    pc::WriteByte(PtrSegment(table), static_cast<uint16_t>(entry + 1), static_cast<uint8_t>(head));
    pc::WriteByte(PtrSegment(table), static_cast<uint16_t>(entry + 2), static_cast<uint8_t>(k));
    pc::WriteByte(PtrSegment(table), static_cast<uint16_t>(entry + 3), kSectorSizeCode);
  }
  uint16_t status = 0;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SetDasdType(2, drive);
    SetDasdType(DasdTypeOf(CopySettings.TargetType), drive);
    // AL 12h for every format: the drive writes as many IDs as the track holds.
    status = TrackRequest(0x05, 0x12, track_cylinder, track_side, drive, table);
    if (status == 0) break;
    if (attempt < 2) DrawTrackCell(track_cylinder, track_side, '#');
  }
  if (CopySettings.Verify == "Enable ") {
    DrawTrackCell(track_cylinder, track_side, 'V');
    // Sectors 1 to 9, present on a track of every format; ES:BX still the table.
    status = TrackRequest(0x04, 9, track_cylinder, track_side, drive, table);
    if (status != 0) DrawTrackCell(track_cylinder, track_side, '#');
  }
  return status;
}

void ReadFirstSector(uint8_t which) {
  if (which != 1 && which != 2) return;
  bool source = which == 1;
  // Without memory slots the source read lands in the first transfer buffer, as the target's does.
  pc::FarPtr buffer = source && TrackStore.SlotCount >= 1 ? TrackStore.Slots[1] : TrackStore.TransferBuffers[0];
  TrackRequest(0x02, 1, 0, 0, DriveNumber(source ? CopySettings.SourceDrive : CopySettings.TargetDrive), buffer);
}

void ResetDiskTypesState() {
  LastDetectedType = kNoDiskType;
  address_fields = 0;
}
