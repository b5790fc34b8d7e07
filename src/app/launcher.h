// The PC's command line: builds the PC, runs the program on it, and tears it down.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/emulated_pc.h"

namespace pc {

struct LaunchRequest {
  PcOptions pc_options;
  std::vector<std::string> program_args;  // the DOS command line
  std::string report_path;                // --report: every disk request of the run as JSON
  bool help = false, version = false;
};

// Nothing and a message in *error for a bad option or a script that does not parse.
// A caller's own options, asked first about every option: true when it took the option
// (and its value, through `value`), false with *error set when it refuses it, nothing
// when it leaves the option to the PC.
using ExtraOptions = std::function<std::optional<bool>(const std::string& option,
                                                       const std::function<bool(std::string&)>& value)>;

std::optional<LaunchRequest> ParseCommandLine(const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error, const ExtraOptions& extra = nullptr);

// The whole life of the process: the exit status of the program, 2 for a bad option,
// 3 when a script fails. --version prints the name and the version. A first word copy,
// save, restore or init runs a job instead. least_heap_blocks are the blocks the program
// takes at start whatever the free memory: as DOS does not load a program whose least
// memory does not fit, --free-memory below what they need is refused.
int Launch(int argc, char** argv, const EmulatedPc::Program& program, const std::string& program_name,
           const std::string& version, const std::vector<uint32_t>& least_heap_blocks = {});

}  // namespace pc
