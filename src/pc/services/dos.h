// The DOS service: one INT 21h dispatcher over the interrupt vectors, the time of day and
// the files on the mounted drives.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/services/clock.h"
#include "pc/services/dos_files.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/core/memory.h"
#include "pc/registers.h"

namespace pc {

// The INT 21h functions (AH) the DOS serves.
namespace int21 {
constexpr uint8_t kSetVector = 0x25;  // AL: the vector, DS:DX: the address
constexpr uint8_t kGetTime = 0x2C;    // CH:CL hours and minutes, DH:DL seconds and hundredths
constexpr uint8_t kGetVector = 0x35;  // AL: the vector; ES:BX: its address
constexpr uint8_t kCreateFile = 0x3C;
constexpr uint8_t kOpenFile = 0x3D;
constexpr uint8_t kCloseFile = 0x3E;
constexpr uint8_t kReadFile = 0x3F;
constexpr uint8_t kWriteFile = 0x40;
constexpr uint8_t kDeleteFile = 0x41;
constexpr uint8_t kRenameFile = 0x56;  // DS:DX: the file, ES:DI: its new name
constexpr uint8_t kTrueName = 0x60;    // DS:SI: a name, ES:DI: the buffer for its true name
}  // namespace int21

class Dos {
 public:
  // Installs INT 21h; C: is the current drive.
  Dos(InterruptVectors& vectors, Memory& memory, const Clock& clock, std::vector<Mount> mounts);
  void Interrupt21(Registers& regs);

  DosFiles& files() { return files_; }

 private:
  InterruptVectors& vectors_;
  const Clock& clock_;
  DosFiles files_;
};

}  // namespace pc
