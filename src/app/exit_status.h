// The statuses the command ends with. The PC reports facts (a disk unsaved, a script that
// could not go on, a signal); the command maps them to these.
#pragma once
#include <cstring>
#include <string>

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

// "ended by Interrupt; every changed disk is saved"
inline std::string EndedBySignal(int signal_number, bool all_saved) {
  return std::string("ended by ") + strsignal(signal_number) + (all_saved ? "; every changed disk is saved" : "");
}

}  // namespace app
