// The command: reads the command line, runs a job or the program at its menu on the PC,
// and ends with the exit status.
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

// The whole life of the process: the exit status (ExitStatus, the program's own, or one
// of a signal). A first word that names a command (commands.h) runs it.
int Launch(int argc, char** argv, const ProgramToRun& program);

}  // namespace app
