// The free functions of pc.h: the program's way into the PC that runs it.
#include "pc/emulated_pc.h"
#include "pc/pc.h"
#include "pc_common/dma_boundary.h"

namespace pc {

namespace {
EmulatedPc& Pc() { return EmulatedPc::Running(); }
}  // namespace

// A disk transfer whose buffer would cross a DMA boundary is split, as the real-mode PC's
// pc.h does, so the same program meets the same BIOS on both.
void Intr(uint8_t number, Registers& regs) {
  if (number == 0x13) {
    DiskCallWithinDmaBoundaries(regs, [](Registers& disk) { Pc().vectors().Raise(0x13, disk); });
    return;
  }
  Pc().vectors().Raise(number, regs);
}
FarPtr HandlerAddress(InterruptHandler handler) { return Pc().vectors().AddressOf(handler); }

uint8_t ReadByte(uint16_t segment, uint16_t offset) { return Pc().memory().Byte(Memory::Linear(segment, offset)); }
void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  Pc().memory().SetByte(Memory::Linear(segment, offset), value);
}
uint16_t ReadWord(uint16_t segment, uint16_t offset) { return Pc().memory().Word(Memory::Linear(segment, offset)); }
void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  Pc().memory().SetWord(Memory::Linear(segment, offset), value);
}

FarPtr Allocate(uint32_t bytes) { return Pc().heap().Allocate(bytes); }
void Free(FarPtr block, uint32_t bytes) { Pc().heap().Free(block, bytes); }
uint32_t HeapFreeBytes() { return Pc().heap().FreeBytes(); }
FarPtr StaticData(uint16_t bytes) { return Pc().heap().StaticData(bytes); }

}  // namespace pc
