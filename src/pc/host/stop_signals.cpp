#include "pc/host/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace pc {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;
int g_wake_pipe[2] = {-1, -1};

void NoteStopSignal(int signal_number) {
  if (g_stop_signal == 0) g_stop_signal = signal_number;
  const int saved_errno = errno;
  if (g_wake_pipe[1] >= 0 && write(g_wake_pipe[1], "", 1) < 0) {
    // Full: the waiting side is woken already.
  }
  errno = saved_errno;
}

}  // namespace

void CatchStopSignals() {
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = NoteStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(signal_number, &action, nullptr);
  // A file-size limit then fails the write, which the save reports, instead of killing the
  // process halfway through a save.
  std::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return g_stop_signal; }

int StopSignalWakeFd() { return g_wake_pipe[0]; }

}  // namespace pc
