// A program running on a pseudo-terminal whose other side is libvterm, a terminal emulator
// that can be told not to decode UTF-8, as a terminal in the C locale does not.
#pragma once
#include <sys/types.h>

#include <string>

#include "screen_session.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

struct VtermOptions {
  std::string term = "xterm-256color";  // the TERM the program sees
  int columns = 80, rows = 25;
  bool utf8 = false;  // whether the terminal decodes UTF-8; without, a byte is a character
};

class VtermSession final : public ScreenSession {
 public:
  // Starts `command` (a shell command line).
  VtermSession(const std::string& command, const VtermOptions& options);
  ~VtermSession() override;
  bool started() const override { return child_ > 0; }
  void SendKeys(const std::string& keys) override;
  // The rows as UTF-8, the line-drawing set's characters as the lines they draw.
  std::string Capture() const override;
  const std::string& Output() const;  // every byte the program wrote to the terminal so far

 private:
  void Pump() const;  // hands the terminal whatever the program wrote

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t child_ = -1;
  mutable std::string output_;
};

}  // namespace e2e
