// The PC's command line: builds the PC, runs the program on it, and tears it down.
#pragma once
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
std::optional<LaunchRequest> ParseCommandLine(const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error);

// The whole life of the process: the exit status of the program, 2 for a bad option,
// 3 when a script fails. --version prints the name and the version. A first word copy,
// save, restore or init runs a job instead.
int Launch(int argc, char** argv, const EmulatedPc::Program& program, const std::string& program_name,
           const std::string& version);

}  // namespace pc
