// The run at the copier's menu, what the command does without a job's word: the program
// on a PC with the drives, folders, keys and screen the options give.
#pragma once
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/program_to_run.h"

namespace app {

// `args` are the whole command line after the command's name: the PC's options, then the
// program's own arguments.
int RunAtMenu(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);

// The options of a run, and the synopsis of the table's other commands.
std::string MenuRunUsage(CommandTable table);

}  // namespace app
