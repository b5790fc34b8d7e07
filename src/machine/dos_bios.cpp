#include "machine/dos_bios.h"

#include <string>

uint16_t LastStatus = 0;

namespace {

// The zero-terminated copies of the names that DOS receives (a rename takes two), and the
// buffer DOS gives a true name back in; all in the program's data segment. A name has room
// after it for the one that 5Ah adds.
constexpr uint16_t kUniqueNameBytes = 13;
constexpr uint16_t kNameBufferBytes = 256 + kUniqueNameBytes;
pc::FarPtr name_buffers[2] = {};
pc::FarPtr true_name_buffer = 0;

pc::FarPtr Buffer(pc::FarPtr& buffer) {
  if (buffer == 0) buffer = pc::StaticData(kNameBufferBytes);
  return buffer;
}

pc::FarPtr ZeroTerminated(const PathString& name, int which = 0) {
  pc::FarPtr buffer = Buffer(name_buffers[which]);
  uint16_t segment = PtrSegment(buffer), offset = PtrOffset(buffer);
  for (size_t i = 0; i < name.size(); ++i) {
    pc::WriteByte(segment, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(name[i]));
  }
  pc::WriteByte(segment, static_cast<uint16_t>(offset + name.size()), 0);
  return buffer;
}

// The zero-terminated text at the far address, of at most kNameBufferBytes.
std::string TextAt(pc::FarPtr buffer) {
  std::string text;
  for (uint16_t i = 0; i < kNameBufferBytes; ++i) {
    const uint8_t c = pc::ReadByte(PtrSegment(buffer), static_cast<uint16_t>(PtrOffset(buffer) + i));
    if (c == 0) break;
    text += static_cast<char>(c);
  }
  return text;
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

// A DOS call on two buffers: the first at DS (its offset in DX, where 56h looks, and in SI,
// where 60h does), the second at ES:DI.
pc::Registers TwoBufferCall(uint8_t function, pc::FarPtr first, pc::FarPtr second) {
  pc::Registers regs;
  regs.set_ah(function);
  regs.ds = PtrSegment(first);
  regs.dx = regs.si = PtrOffset(first);
  regs.es = PtrSegment(second);
  regs.di = PtrOffset(second);
  pc::Intr(0x21, regs);
  return regs;
}

// INT 21h 60h: the name DOS knows the file by, whatever form it was given in; false when
// DOS finds no such path.
bool TrueName(const PathString& name, PathString& true_name) {
  pc::FarPtr output = Buffer(true_name_buffer);
  if (TwoBufferCall(0x60, ZeroTerminated(name), output).carry()) return false;
  true_name = TextAt(output);
  return true;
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
uint16_t FileCreateNew(const PathString& name) { return NameCall(0x5B00, 0x2020, name); }

uint16_t FileCreateUnique(const PathString& folder, PathString& made) {
  constexpr uint16_t kPathNotFound = 3;
  if (folder.size() + kUniqueNameBytes > PathString::max_size()) {
    LastStatus = 1;
    return kPathNotFound;
  }
  const uint16_t result = NameCall(0x5A00, 0x2020, folder);
  if (LastStatus == 0) made = TextAt(name_buffers[0]);
  return result;
}

uint16_t FileRename(const PathString& old_name, const PathString& new_name) {
  pc::Registers regs = TwoBufferCall(0x56, ZeroTerminated(old_name), ZeroTerminated(new_name, 1));
  LastStatus = regs.carry() ? 1 : 0;
  return regs.ax;
}

bool SameFile(const PathString& a, const PathString& b) {
  PathString true_a, true_b;
  return TrueName(a, true_a) && TrueName(b, true_b) && true_a == true_b;
}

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
  constexpr uint16_t kFileExists = 80;
  if (mode == 'c') {
    uint16_t handle = FileCreateNew(name);
    if (LastStatus == 0) {
      FileClose(handle);
      FileDelete(name);
      return 0;
    }
    if (handle != kFileExists) return 1;
  }
  uint16_t handle = FileOpen(name);
  if (LastStatus != 0) return 1;
  FileClose(handle);
  return 0;
}

void ResetDosBiosState() {
  LastStatus = 0;
  name_buffers[0] = name_buffers[1] = 0;
  true_name_buffer = 0;
}
