// The run at the copier's menu, what the command does without a job's word: the program
// on a PC with the drives, folders, keys and screen the options give.
#pragma once
#include <string>
#include <vector>

#include "app/launcher.h"

namespace app {

// `args` are the whole command line after the command's name: the PC's options, then the
// program's own arguments.
int RunAtMenu(const std::vector<std::string>& args, const ProgramToRun& program);

std::string MenuRunUsage();

}  // namespace app
