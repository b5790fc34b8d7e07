/*
 * Answers INT 21h: vector and time calls are served here, the others go to files_. Results go back
 * to the program in the registers.
 */
#include "pc/services/dos.h"

#include "pc/core/interrupt_numbers.h"

namespace pc {

namespace {
constexpr uint16_t kEntryOffset = 0x1460;
constexpr uint16_t kInvalidFunction = 0x0001;
}  // namespace

Dos::Dos(InterruptVectors& vectors, Memory& memory, const Clock& clock, std::vector<Mount> mounts)
    : vectors_(vectors), clock_(clock), files_(memory, std::move(mounts), 'C') {
  vectors_.Install(vector::kDos, MakeFarPtr(kRomSegment, kEntryOffset), [this](Registers& r) { Interrupt21(r); });
  // Any other interrupt settles a delete that files_ still holds back. INT 21h is left out because
  // a rename may be the call that completes the replacement.
  vectors_.OnEveryInterrupt([this](uint8_t number) {
    if (number != vector::kDos) files_.Settle();
  });
}

void Dos::Interrupt21(Registers& regs) {
  switch (regs.ah()) {
    case int21::kSetVector:
      vectors_.Set(regs.al(), MakeFarPtr(regs.ds, regs.dx));
      break;
    case int21::kGetVector: {
      FarPtr address = vectors_.Get(regs.al());
      regs.es = FarSegment(address);
      regs.bx = FarOffset(address);
      break;
    }
    case int21::kGetTime: {
      TimeOfDay now = clock_.Now();
      regs.set_ch(now.hour);
      regs.set_cl(now.minute);
      regs.set_dh(now.second);
      regs.set_dl(now.hundredths);
      break;
    }
    default:
      // False means files_ has no such function; a file call that fails returns true, so its own
      // error code in AX is kept.
      if (!files_.Interrupt21(regs)) {
        regs.ax = kInvalidFunction;
        regs.set_carry(true);
      }
      break;
  }
}

}  // namespace pc
