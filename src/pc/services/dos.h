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
