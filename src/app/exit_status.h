// The statuses the command ends with. The PC reports facts (a disk unsaved, a script that
// could not go on, a signal); the command maps them to these.
#pragma once
#include <csignal>
#include <cstring>
#include <string>

#include "pc/run_loop.h"

namespace app {

enum ExitStatus : int {
  kExitOk = 0,
  kExitJobFailed = 1,     // a job: a track failed or the copier stopped with a message
  kExitDisksDiffer = 1,   // compare: the two disks differ
  kExitBadArguments = 2,  // a bad option, disk or file; or the program broke the PC
  kExitScriptFailed = 3,
  kExitDiskNotSaved = 4,  // a changed disk did not reach its file; outweighs every other
};

// Ended by signal N, every changed disk saved first.
constexpr int ExitForSignal(int signal_number) { return 128 + signal_number; }

// The status of a run of the program: its own exit code, or what ended it. A Ctrl-Break
// ends it as Ctrl-C ends a program in a shell.
inline int ExitStatusOf(const pc::RunResult& result) {
  if (!result.fault.empty()) return kExitBadArguments;
  if (result.script_failed) return kExitScriptFailed;
  if (result.stop_signal) return ExitForSignal(result.stop_signal);
  if (result.ctrl_break) return ExitForSignal(SIGINT);
  return result.exit_code;
}

// "ended by Interrupt; every changed disk is saved"
inline std::string EndedBySignal(int signal_number, bool all_saved) {
  return std::string("ended by ") + strsignal(signal_number) + (all_saved ? "; every changed disk is saved" : "");
}

}  // namespace app
