// What the real-mode layer shares inside itself: the raw interrupt, far memory, the end.
#pragma once
#include <cstdint>

#include "pc/registers.h"

// INT number with the full register set, straight to the vector (see interrupts.S).
extern "C" void RaiseInterrupt(uint8_t number, pc::Registers* regs);
// The program segment prefix: the command line and the environment (set by start.S).
extern "C" uint16_t PspSegment;

namespace dos {

constexpr uint16_t kVideoSegment = 0xB800;  // colour text, 80 x 25: character, then attribute

// Far memory through FS, which the compiled C++ code never uses.
inline uint8_t FarByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "b"(offset) : "memory");
  return value;
}
inline void SetFarByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(segment), "b"(offset), "q"(value) : "memory");
}
inline uint16_t FarWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "b"(offset) : "memory");
  return value;
}
inline void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(segment), "b"(offset), "r"(value) : "memory");
}

// The program's two segments: code, and data with the heap of small objects and the stack.
inline uint16_t CodeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}
inline uint16_t DataSegment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// A near address of the data segment (or of the code segment, for code) as an offset.
inline uint16_t NearOffset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Frees the EMS handles that the program still holds.
void GiveBackEms();
// Ends the program with the exit code; what DOS does not give back (EMS, INT 1Bh, the video
// mode and cursor) is given back on the way out. clear_screen: the copier's screen is still up.
[[noreturn]] void Exit(uint8_t code, bool clear_screen);
// An end the copier did not choose: the machine put back, then "TRACKDUP: why" on
// standard output.
[[noreturn]] void EndWithMessage(const char* why, uint8_t code);
// A fault the program cannot go on from: exit code 255.
[[noreturn]] void Abort(const char* why);

}  // namespace dos
