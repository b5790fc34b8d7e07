// A program running in a real terminal inside a private tmux server.
#pragma once
#include <string>

#include "screen_session.h"

namespace e2e {

struct TmuxOptions {
  std::string term = "xterm-256color";  // the TERM the program sees
  std::string record_path;  // when set, everything the program writes to the terminal goes here
  int columns = 100, rows = 30;
};

class TmuxSession final : public ScreenSession {
 public:
  // Starts `command` (a shell command line) in a terminal of the options' size.
  explicit TmuxSession(const std::string& command, const TmuxOptions& options = {});
  ~TmuxSession() override;
  bool started() const override { return started_; }
  void SendKeys(const std::string& keys) override;  // tmux key names, e.g. "Right" "Escape" "Enter" "KP4"
  std::string Capture() const override;  // the screen's rows; a line longer than a row in one piece
  // Makes the terminal this size, as a person dragging its window's corner.
  bool Resize(int columns, int rows);
  // A tmux format of the pane, e.g. "#{cursor_flag}" (1 while the cursor shows).
  std::string Query(const std::string& format) const;
  // Closes the terminal, as a person closing its window: the program gets SIGHUP.
  void Close();

 private:
  std::string tmux_;  // tmux with this session's own socket
  bool started_ = false;
};

}  // namespace e2e
