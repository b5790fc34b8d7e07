// `trackdup rescue SRC IMAGE [options]`: reads a failing disk into IMAGE as well as it can be
// read, over several passes, and goes on where an earlier run onto IMAGE stopped.
#pragma once
#include <string>
#include <vector>

#include "app/command_table.h"

namespace app::disk_tools {

// args[0] is "rescue". The exit status: 0 every sector read, 1 some still unreadable, 2 a
// refusal or an error, 128+N when signal N stopped it (IMAGE then holds what it got).
int RunRescueCommand(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);

std::string RescueUsage(CommandTable table);

}  // namespace app::disk_tools
