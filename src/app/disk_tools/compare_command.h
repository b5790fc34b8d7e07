// `trackdup compare A B [--json]`: two disks compared sector by sector, without a PC.
#pragma once
#include <string>
#include <vector>

#include "app/command_table.h"

namespace app::disk_tools {

// args[0] is "compare". The exit status, as cmp gives it: 0 the disks hold the same
// sectors, 1 they differ, 2 one could not be read or the command line is wrong.
int RunCompare(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);

std::string CompareUsage(CommandTable table);

}  // namespace app::disk_tools
