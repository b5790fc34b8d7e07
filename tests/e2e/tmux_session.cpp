#include "tmux_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "process_helpers.h"

namespace e2e {

namespace {
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}
}  // namespace

TmuxSession::TmuxSession(const std::string& command, const TmuxOptions& options) {
  static int sessions = 0;  // a server of its own each, even one after another
  tmux_ = "tmux -L trackdup-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions) + " -f /dev/null";
  // A recorded program waits for a line until the recording has begun.
  const std::string run = "export TERM=" + options.term + "; " + command;
  const std::string shell_command = options.record_path.empty() ? run : "read _; " + run;
  std::string start = tmux_ + " new-session -d -x " + std::to_string(options.columns) + " -y " +
                      std::to_string(options.rows) + " -s t " + ShellQuote(shell_command) + " 2>/dev/null";
  started_ = std::system(start.c_str()) == 0;
  if (started_ && !options.record_path.empty()) {
    const std::string record = tmux_ + " pipe-pane -t t " + ShellQuote("cat >" + ShellQuote(options.record_path));
    started_ = std::system(record.c_str()) == 0;
    SendKeys("Enter");
  }
}

TmuxSession::~TmuxSession() { Close(); }

// Neither status tells anything: a server may have ended with its program already, and a
// key that did not arrive shows on the screen that the test then reads.
void TmuxSession::Close() {
  const int status = std::system((tmux_ + " kill-server 2>/dev/null").c_str());
  static_cast<void>(status);
}

void TmuxSession::SendKeys(const std::string& keys) {
  const int status = std::system((tmux_ + " send-keys -t t " + keys).c_str());
  static_cast<void>(status);
}

// Wrapped lines joined: a shell message after the program's last row can push a text past
// the pane's right edge.
std::string TmuxSession::Capture() const { return Output(tmux_ + " capture-pane -p -J -t t 2>/dev/null"); }

std::string TmuxSession::Query(const std::string& format) const {
  return Output(tmux_ + " display-message -p -t t " + ShellQuote(format) + " 2>/dev/null");
}

bool TmuxSession::Resize(int columns, int rows) {
  return std::system((tmux_ + " resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows)).c_str()) == 0;
}

}  // namespace e2e
