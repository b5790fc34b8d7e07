/*
 * Splits a diskette read, write or verify at a 64 KB boundary into up to three calls: the whole
 * sectors below it, the sector that straddles it, by way of a bounce buffer, and the rest. The
 * parts run in order, and the first failure ends the request with the count of sectors done so
 * far.
 */
#include "pc_common/dma_boundary.h"

#include "pc/pc.h"

namespace pc {

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint8_t kRead = 0x02, kWrite = 0x03, kVerify = 0x04;

uint32_t LinearOf(uint16_t segment, uint16_t offset) { return (static_cast<uint32_t>(segment) << 4) + offset; }

void CopyBytes(uint32_t from, uint32_t to, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t source = from + i, target = to + i;
    WriteByte(static_cast<uint16_t>(target >> 4), static_cast<uint16_t>(target & 15),
              ReadByte(static_cast<uint16_t>(source >> 4), static_cast<uint16_t>(source & 15)));
  }
}

// One part of the request: `count` sectors from sector index `first` at `linear`.
bool RaisePart(const Registers& asked, uint8_t first, uint8_t count, uint32_t linear, DiskInterrupt raise,
               Registers& result) {
  result = asked;
  result.set_al(count);
  // The top two bits of CL belong to the cylinder number and stay; only the six-bit sector number
  // moves on.
  result.set_cl(static_cast<uint8_t>((asked.cl() & 0xC0) | ((asked.cl() & 0x3F) + first)));
  result.es = static_cast<uint16_t>(linear >> 4);
  result.bx = static_cast<uint16_t>(linear & 15);
  raise(result);
  return !result.carry();
}

}  // namespace

void DiskCallWithinDmaBoundaries(Registers& regs, DiskInterrupt raise) {
  const uint8_t function = regs.ah(), count = regs.al();
  const uint32_t start = LinearOf(regs.es, regs.bx);
  if ((function != kRead && function != kWrite && function != kVerify) ||
      !CrossesDmaBoundary(start, count * kSectorBytes)) {
    raise(regs);
    return;
  }
  static FarPtr bounce = 0;
  if (bounce == 0) bounce = StaticData(kSectorBytes);
  const uint32_t bounce_linear = LinearOf(FarSegment(bounce), FarOffset(bounce));
  const Registers asked = regs;
  // With start at 1FD00h, 300h bytes remain below 20000h, so `before` is 1. That sector ends at
  // 1FF00h, not on the boundary, so the next one straddles it.
  const auto before = static_cast<uint8_t>((0x10000 - (start & 0xFFFF)) / kSectorBytes);  // whole sectors below it
  const bool straddles = (start + before * kSectorBytes) % 0x10000 != 0;
  uint8_t done = 0;
  Registers part;
  // Success gives back the caller's registers; failure gives those of the failed part, its AL
  // added to the sectors done before it.
  auto finish = [&](bool ok) {
    regs = ok ? asked : part;
    regs.set_ah(ok ? 0 : part.ah());
    regs.set_al(static_cast<uint8_t>(done + (ok ? 0 : part.al())));
    regs.set_carry(!ok);
  };
  if (before > 0 && !RaisePart(asked, 0, before, start, raise, part)) return finish(false);
  done = before;
  if (straddles) {
    const uint32_t at = start + done * kSectorBytes;
    // A write fills the bounce buffer before the call, a read empties it after success, and a
    // verify needs no copy.
    if (function == kWrite) CopyBytes(at, bounce_linear, kSectorBytes);
    if (!RaisePart(asked, done, 1, bounce_linear, raise, part)) return finish(false);
    if (function == kRead) CopyBytes(bounce_linear, at, kSectorBytes);
    ++done;
  }
  if (done < count &&
      !RaisePart(asked, done, static_cast<uint8_t>(count - done), start + done * kSectorBytes, raise, part)) {
    return finish(false);
  }
  done = count;
  finish(true);
}

}  // namespace pc
