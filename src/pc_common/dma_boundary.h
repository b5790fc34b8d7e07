// Diskette DMA cannot cross a 64 KB boundary of physical memory: a BIOS answers 09h for a
// transfer that would. What both PCs know of it.
#pragma once
#include <cstdint>

#include "pc/registers.h"

namespace pc {

constexpr uint8_t kDmaBoundaryStatus = 0x09;

// True when the bytes [linear, linear + bytes) cross a 64 KB boundary.
constexpr bool CrossesDmaBoundary(uint32_t linear, uint32_t bytes) {
  return bytes > 0 && (linear >> 16) != ((linear + bytes - 1) >> 16);
}

// INT 13h through `raise`; a read, write or verify whose buffer would cross a boundary is
// split there, the sector across it going through a buffer of the program's data that
// crosses none. The result is that of the whole request: AH, carry and AL sectors done.
using DiskInterrupt = void (*)(Registers& regs);
void DiskCallWithinDmaBoundaries(Registers& regs, DiskInterrupt raise);

}  // namespace pc
