// The keyboard service: INT 16h over the BIOS keyboard buffer of (scan code, character)
// pairs. Keys come from the run loop, which it asks whenever the program reads or finds
// the buffer empty.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>

#include "pc/core/interrupt_vectors.h"
#include "pc_common/keyboard_layout.h"
#include "pc/registers.h"

namespace pc {

class Keyboard {
 public:
  // Brings keys into the buffer. `blocking`: the program waits for one, so come back only
  // with a key (or end the run).
  using Refill = std::function<void(bool blocking)>;

  // Installs INT 16h.
  explicit Keyboard(InterruptVectors& vectors);
  void SetRefill(Refill refill) { refill_ = std::move(refill); }
  void Interrupt16(Registers& regs);

  void Push(BiosKey key) { buffer_.push_back(key); }
  bool empty() const { return buffer_.empty(); }
  // Ctrl+Break: the keyboard BIOS raises INT 1Bh and puts 0000h in the buffer.
  void CtrlBreak();

  // The text facility's read of a key without a character gives 0, then this scan code.
  uint8_t pending_scan = 0;

 private:
  InterruptVectors& vectors_;
  Refill refill_;
  std::deque<BiosKey> buffer_;
};

}  // namespace pc
