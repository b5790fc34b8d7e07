// The four diskette formats, the drive probe and the formatting of a target track.
#pragma once
#include <cstdint>

#include "machine/pstring.h"
#include "pc/pc.h"
#include "shell/copier_contract.h"

// DiskType codes; 0 only as the probe's "nothing found".
constexpr uint8_t kNoDiskType = 0, kType12M = copier_contract::kDiskTypes[0].code,
                  kType144M = copier_contract::kDiskTypes[1].code, kType360K = copier_contract::kDiskTypes[2].code,
                  kType720K = copier_contract::kDiskTypes[3].code;
// BIOS diskette statuses that stop a copy: a write-protected disk, no disk (time-out).
constexpr uint8_t kBiosWriteProtected = 0x03, kBiosNotReady = 0x80;

struct DiskGeometry {
  uint8_t sectors = 0;       // 512-byte sectors per track
  uint16_t record_size = 0;  // TrackRecordSize
  uint8_t dasd_type = 2;     // AL of INT 13h 17h
};
// The geometry of a type text; false (and nothing set) for a text that names no format.
bool LookUpGeometry(const TypeString& type, DiskGeometry& geometry);
// 3 for "1.2M" and "1.4M", 2 for every other text.
uint8_t DasdTypeOf(const TypeString& type);
uint8_t DiskTypeCode(const TypeString& type);  // 0 for a text that names no format
uint8_t DriveNumber(char letter);              // 'A' -> 0, any other -> 1

// INT 13h 17h on the drive: the density of the format to come; the status does not matter.
void SetDasdType(uint8_t dasd_type, uint8_t drive);
// One INT 13h request (AH = function) on `sectors` sectors of a track from sector 1, with
// ES:BX = buffer; the BIOS status AH. Read, write, verify and format all take this form.
uint8_t TrackRequest(uint8_t function, uint8_t sectors, int16_t cylinder, int16_t side, uint8_t drive,
                     pc::FarPtr buffer);

extern uint8_t LastDetectedType;

uint8_t ProbeDiskType(char drive_letter);
uint16_t FormatTrack(uint16_t cylinder, uint16_t head);
void ReadFirstSector(uint8_t which);  // 1: source drive, 2: target drive

void ResetDiskTypesState();
