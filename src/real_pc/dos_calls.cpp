/*
 * Whole files, standard output and environment lookup, built on INT 21h and on far reads of the
 * environment block that the PSP points to. The file functions open or create a handle, pass it to
 * HandleCall and close it before they return. Buffers and paths reach DOS as near offsets with DS
 * set to the data segment, so they must lie in that segment. DOS reports failure in the carry
 * flag, which the helpers turn into false.
 */
#include "real_pc/dos_calls.h"

#include "real_pc/real_mode.h"

namespace dos {

namespace {

constexpr uint16_t kPspEnvironment = 0x2C;

// Handle calls on the program's data segment: DS:DX = a near buffer.
bool HandleCall(uint8_t function, uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  pc::Registers regs;
  regs.set_ah(function);
  regs.bx = handle;
  regs.cx = count;
  regs.ds = DataSegment();
  regs.dx = NearOffset(buffer);
  RaiseInterrupt(0x21, &regs);
  *done = regs.ax;
  return !regs.carry();
}

bool OpenOrCreate(uint16_t ax, const std::string& path, uint16_t* handle) {
  pc::Registers regs;
  regs.ax = ax;
  regs.ds = DataSegment();
  regs.dx = NearOffset(path.c_str());
  RaiseInterrupt(0x21, &regs);
  *handle = regs.ax;
  return !regs.carry();
}

void Close(uint16_t handle) {
  pc::Registers regs;
  regs.set_ah(0x3E);
  regs.bx = handle;
  RaiseInterrupt(0x21, &regs);
}

}  // namespace

// A 300-byte file arrives as chunks of 128, 128 and 44 bytes, then a count of 0 ends the loop.
// After a read error bytes keeps what had come so far.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
  uint16_t handle;
  if (!OpenOrCreate(0x3D00, path, &handle)) return false;
  bytes->clear();
  char chunk[128];
  uint16_t count = 0;
  bool ok;
  while ((ok = HandleCall(0x3F, handle, chunk, sizeof chunk, &count)) && count > 0) bytes->append(chunk, count);
  Close(handle);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  uint16_t handle;
  if (!OpenOrCreate(0x3C00, path, &handle)) return false;
  uint16_t written = 0;
  // On a full disk DOS can report success with a smaller count, so the count is checked too.
  bool ok = HandleCall(0x40, handle, const_cast<char*>(bytes.data()), static_cast<uint16_t>(bytes.size()), &written) &&
            written == bytes.size();
  Close(handle);
  return ok;
}

void WriteStdout(const char* text) {
  uint16_t written;
  size_t length = 0;
  while (text[length] != 0) ++length;
  HandleCall(0x40, 1, const_cast<char*>(text), static_cast<uint16_t>(length), &written);
}

// The environment block: NAME=value strings, each ending in a zero byte, then one more.
std::string EnvironmentValue(const std::string& name) {
  const uint16_t segment = FarWord(PspSegment, kPspEnvironment);
  uint16_t offset = 0;
  while (FarByte(segment, offset) != 0) {
    std::string entry;
    // The zero byte is consumed as well, which leaves offset at the next entry or at the final
    // zero.
    for (uint8_t c; (c = FarByte(segment, offset++)) != 0;) entry += static_cast<char>(c);
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return "";
}

}  // namespace dos
