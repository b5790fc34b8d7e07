// A program running in a terminal that a test types into and reads.
#pragma once
#include <string>

namespace e2e {

class ScreenSession {
 public:
  virtual ~ScreenSession() = default;
  virtual bool started() const = 0;
  // Keys by tmux's names ("Enter", "Escape", "Right", "C-c"), separated by spaces.
  virtual void SendKeys(const std::string& keys) = 0;
  virtual std::string Capture() const = 0;  // the screen's rows
  // Waits (up to `seconds`) until the terminal shows `text`; false if it never does.
  bool WaitFor(const std::string& text, double seconds = 20) const;
};

}  // namespace e2e
