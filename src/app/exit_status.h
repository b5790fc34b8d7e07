// The statuses the command ends with. The PC reports facts (a disk unsaved, a script that
// could not go on, a signal); the command maps them to these.
#pragma once

namespace app {

enum ExitStatus : int {
  kExitOk = 0,
  kExitJobFailed = 1,     // a job: a track failed or the copier stopped with a message
  kExitBadArguments = 2,  // a bad option, disk or file; or the program broke the PC
  kExitScriptFailed = 3,
  kExitDiskNotSaved = 4,  // a changed disk did not reach its file; outweighs every other
};

// Ended by signal N, every changed disk saved first.
constexpr int ExitForSignal(int signal_number) { return 128 + signal_number; }

}  // namespace app
