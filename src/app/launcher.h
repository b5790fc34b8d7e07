// The command: reads the command line, runs a job or the program at its menu on the PC,
// and ends with the exit status.
#pragma once
#include "app/program_to_run.h"

namespace app {

// The whole life of the process: the exit status (ExitStatus, the program's own, or one
// of a signal). A first word that names a command (commands.h) runs it.
int Launch(int argc, char** argv, const ProgramToRun& program);

}  // namespace app
