#include "pc/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace pc {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

void NoteStopSignal(int signal_number) {
  if (g_stop_signal == 0) g_stop_signal = signal_number;
}

}  // namespace

void CatchStopSignals() {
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

}  // namespace pc
