// A program running in a real terminal inside a private tmux server.
#pragma once
#include <string>

namespace e2e {

struct TmuxOptions {
  std::string term = "xterm-256color";  // the TERM the program sees
  std::string record_path;  // when set, everything the program writes to the terminal goes here
};

class TmuxSession {
 public:
  // Starts `command` (a shell command line) in a 100 x 30 terminal.
  explicit TmuxSession(const std::string& command, const TmuxOptions& options = {});
  ~TmuxSession();
  bool started() const { return started_; }
  void SendKeys(const std::string& keys);  // tmux key names, e.g. "Right" "Escape" "Enter" "KP4"
  std::string Capture() const;  // the screen's rows; a line longer than a row in one piece
  // A tmux format of the pane, e.g. "#{cursor_flag}" (1 while the cursor shows).
  std::string Query(const std::string& format) const;
  // Closes the terminal, as a person closing its window: the program gets SIGHUP.
  void Close();
  // Waits (up to `seconds`) until the terminal shows `text`; false if it never does.
  bool WaitFor(const std::string& text, double seconds = 20) const;

 private:
  std::string tmux_;  // tmux with this session's own socket
  bool started_ = false;
};

}  // namespace e2e
