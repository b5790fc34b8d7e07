// SIGHUP, SIGTERM, SIGINT and SIGQUIT end the PC in order rather than at once: the handler
// only notes the signal (all it may safely do), the PC stops the program at its next
// interrupt or key wait, and the launcher saves the disks, gives the terminal back and
// removes the temp folder before the process ends.
#pragma once

namespace pc {

// Installs the handlers, with SA_RESTART so that host file I/O carries on undisturbed, and
// ignores SIGXFSZ.
void CatchStopSignals();
// The signal that asked the process to end, or 0.
int StopSignal();
// Readable from the moment such a signal arrives, for a wait in poll() that must end then
// even when the signal came just before it began; -1 before CatchStopSignals.
int StopSignalWakeFd();

}  // namespace pc
