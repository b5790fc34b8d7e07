// Where the PC's screen is shown and its keys come from.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pc_common/keyboard_layout.h"

namespace pc {

struct ScreenView {
  const uint8_t* video = nullptr;  // 80 x 25 cells, character then attribute
  int cursor_column = 1, cursor_row = 1;  // 1-based
  bool cursor_visible = true;
  std::string drive_status;  // one line per drive, shown below the screen when there is room
};

struct HostEvent {
  enum class Kind { kKey, kCtrlBreak, kNextDiskA, kNextDiskB };
  Kind kind = Kind::kKey;
  BiosKey key;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the screen; redraws only what changed since the last call.
  virtual void Present(const ScreenView& view) = 0;
  // Waits up to timeout_ms (0: just looks; negative: no limit) for a key or another event
  // of the user. A signal that arrives meanwhile ends the wait with nothing.
  virtual std::optional<HostEvent> WaitEvent(int timeout_ms) = 0;
  virtual void Tone(bool on) = 0;
  // Gives the terminal back as it was; safe to call more than once.
  virtual void Restore() = 0;
};

// The ncursesw terminal. Ctrl-C is the PC's Ctrl-Break, or with `ctrl_c_raises_sigint` it
// ends the process as SIGINT from the terminal would.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(bool ctrl_c_raises_sigint = false);

// The terminal TERM names can be drawn on (its terminfo moves the cursor): a dumb one
// cannot, whatever standard output is.
bool TerminalCanBeDrawn();

}  // namespace pc
