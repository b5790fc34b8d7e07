// The free functions of pc.h: the program's way into the PC that runs it.
#include "pc/machine.h"
#include "pc/pc.h"

namespace pc {

namespace {
Machine& M() { return *Machine::Current(); }
}  // namespace

void Intr(uint8_t number, Registers& regs) { M().Interrupt(number, regs); }
FarPtr HandlerAddress(InterruptHandler handler) { return M().AddressOf(handler); }

uint8_t ReadByte(uint16_t segment, uint16_t offset) { return M().memory().Byte(Memory::Linear(segment, offset)); }
void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  M().memory().SetByte(Memory::Linear(segment, offset), value);
}
uint16_t ReadWord(uint16_t segment, uint16_t offset) { return M().memory().Word(Memory::Linear(segment, offset)); }
void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  M().memory().SetWord(Memory::Linear(segment, offset), value);
}

FarPtr Allocate(uint32_t bytes) { return M().Allocate(bytes); }
void Free(FarPtr block, uint32_t bytes) { M().Free(block, bytes); }
uint32_t HeapFreeBytes() { return M().HeapFreeBytes(); }
FarPtr StaticData(uint16_t bytes) { return M().StaticData(bytes); }

}  // namespace pc
