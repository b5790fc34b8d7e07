#include "machine/dos_bios.h"

uint16_t LastStatus = 0;

namespace {

// The zero-terminated copy of a name that DOS receives, in the program's data segment.
pc::FarPtr name_buffer = 0;

pc::FarPtr ZeroTerminated(const PathString& name) {
  if (name_buffer == 0) name_buffer = pc::StaticData(256);
  uint16_t segment = PtrSegment(name_buffer), offset = PtrOffset(name_buffer);
  for (size_t i = 0; i < name.size(); ++i) {
    pc::WriteByte(segment, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(name[i]));
  }
  pc::WriteByte(segment, static_cast<uint16_t>(offset + name.size()), 0);
  return name_buffer;
}

// A DOS call on a name: AX after the call is the result, the carry flag goes to LastStatus.
uint16_t NameCall(uint16_t ax, uint16_t cx, const PathString& name) {
  pc::FarPtr buffer = ZeroTerminated(name);
  pc::Registers regs;
  regs.ax = ax;
  regs.cx = cx;
  regs.ds = PtrSegment(buffer);
  regs.dx = PtrOffset(buffer);
  pc::Intr(0x21, regs);
  LastStatus = regs.carry() ? 1 : 0;
  return regs.ax;
}

// True when DOS carried the transfer out (carry clear).
bool TransferCall(uint8_t function, uint16_t segment, uint16_t offset, uint16_t count, uint16_t handle) {
  pc::Registers regs;
  regs.set_ah(function);
  regs.bx = handle;
  regs.cx = count;
  regs.ds = segment;
  regs.dx = offset;
  pc::Intr(0x21, regs);
  LastStatus = regs.ax;
  return !regs.carry();
}

}  // namespace

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) { pc::WriteWord(segment, offset, value); }
uint16_t PeekWord(uint16_t segment, uint16_t offset) { return pc::ReadWord(segment, offset); }
uint16_t PtrSegment(pc::FarPtr pointer) { return pc::FarSegment(pointer); }
uint16_t PtrOffset(pc::FarPtr pointer) { return pc::FarOffset(pointer); }
uint16_t GetLastStatus() { return LastStatus; }

uint16_t FileCreate(const PathString& name) { return NameCall(0x3C00, 0x2020, name); }
uint16_t FileOpen(const PathString& name) { return NameCall(0x3D02, 0, name); }
uint16_t FileDelete(const PathString& name) { return NameCall(0x4100, 0, name); }

bool FileRead(uint16_t segment, uint16_t offset, uint16_t count, uint16_t handle) {
  return TransferCall(0x3F, segment, offset, count, handle);
}

bool FileWrite(uint16_t segment, uint16_t offset, uint16_t count, uint16_t handle) {
  return TransferCall(0x40, segment, offset, count, handle);
}

void FileClose(uint16_t handle) {
  pc::Registers regs;
  regs.set_ah(0x3E);
  regs.bx = handle;
  pc::Intr(0x21, regs);
}

void BiosDisk(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t es) {
  pc::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.es = es;
  pc::Intr(0x13, regs);
  LastStatus = regs.ah();
}

uint8_t FileTest(const PathString& name, char mode) {
  if (mode == 'c') {
    uint16_t handle = FileCreate(name);
    if (LastStatus != 0) return 1;
    FileClose(handle);
    FileDelete(name);
    return 0;
  }
  uint16_t handle = FileOpen(name);
  if (LastStatus != 0) return 1;
  FileClose(handle);
  return 0;
}

void ResetDosBiosState() {
  LastStatus = 0;
  name_buffer = 0;
}
