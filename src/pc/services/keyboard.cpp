#include "pc/services/keyboard.h"

#include "pc/core/interrupt_numbers.h"

namespace pc {

namespace {
constexpr uint16_t kEntryOffset = 0xE82E;

// Scan code in the high byte, character in the low: Enter, 1Ch with 0Dh, gives 1C0Dh.
uint16_t Ax(const BiosKey& key) { return static_cast<uint16_t>(key.scan << 8 | key.character); }
}  // namespace

Keyboard::Keyboard(InterruptVectors& vectors) : vectors_(vectors) {
  vectors_.Install(vector::kKeyboard, MakeFarPtr(kRomSegment, kEntryOffset), [this](Registers& r) { Interrupt16(r); });
}

// As the keyboard BIOS does: INT 1Bh, then an entry of 0000h in the buffer, which is no key.
void Keyboard::CtrlBreak() {
  Registers regs;
  vectors_.Raise(vector::kCtrlBreak, regs);
  buffer_.push_back(BiosKey{});
}

void Keyboard::Interrupt16(Registers& regs) {
  switch (regs.ah()) {
    case int16::kReadKey:
      refill_(true);
      regs.ax = Ax(buffer_.front());
      buffer_.pop_front();
      break;
    case int16::kPeekKey:
      if (buffer_.empty()) refill_(false);
      regs.set_zero(buffer_.empty());
      if (!buffer_.empty()) regs.ax = Ax(buffer_.front());
      break;
    default:
      break;
  }
}

}  // namespace pc
