// The commands of trackdup, one row each (command_table.h): the menu run, the jobs that
// drive the copier (copy, save, restore, init) and the disk tools that read disks
// themselves (info). A new command is a row in commands.cpp and its own files.
#pragma once
#include "app/command_table.h"

namespace app {

// The menu run first, then the words in the order the usage tells them.
CommandTable Commands();

}  // namespace app
