// `trackdup info IMAGE... [--json]`: what is in each image, without a PC or the copier.
#pragma once
#include <string>
#include <vector>

#include "app/command_table.h"

namespace app::disk_tools {

// args[0] is "info". The exit status: 0 when every image was read, 2 when one could not be
// (the others are still shown) or the command line is wrong.
int RunInfo(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);

std::string InfoUsage(CommandTable table);

}  // namespace app::disk_tools
