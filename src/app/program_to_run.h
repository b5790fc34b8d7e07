// What the command runs: the DOS program, as main.cpp hands it to the launcher and every
// command's runner receives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/emulated_pc.h"

namespace app {

// What the command runs: the DOS program and what it needs.
struct ProgramToRun {
  pc::EmulatedPc::Program main;
  std::string name;     // the command's name in messages
  std::string version;  // what --version prints after the name
  // The blocks the program takes at start whatever the free memory: as DOS does not load a
  // program whose least memory does not fit, --free-memory below what they need is refused.
  std::vector<uint32_t> least_heap_blocks;
};

}  // namespace app
