#include "real_pc/machine_state.h"

#include "pc/pc.h"
#include "real_pc/real_mode.h"

extern "C" {
extern char CriticalErrorEntry[], CtrlCEntry[], TerminateEntry[];
extern char ParentTerminateAddress[];  // in the code segment, where TerminateEntry reads it
}

namespace dos {

namespace {

constexpr uint8_t kBreakVector = 0x1B, kCtrlCVector = 0x23, kCriticalErrorVector = 0x24;
constexpr uint16_t kPspTerminateAddress = 0x0A;  // offset, then segment
constexpr uint8_t kNormalAttribute = 0x07;
// The word the copier writes at 0000:020Dh, inside the vector of INT 83h.
constexpr uint16_t kCopierWordOffset = 0x020D;

struct SavedMachine {
  bool saved = false, restored = false;
  bool clear_at_termination = true;
  uint16_t break_offset = 0, break_segment = 0;
  uint16_t copier_word = 0;
  uint8_t video_mode = 0;
  uint16_t cursor_shape = 0;
} machine;

uint8_t VideoMode() {
  pc::Registers regs;
  regs.set_ah(0x0F);
  RaiseInterrupt(0x10, &regs);
  return regs.al();
}

void SetVector(uint8_t number, uint16_t segment, uint16_t offset) {
  pc::Registers regs;
  regs.set_ah(0x25);
  regs.set_al(number);
  regs.ds = segment;
  regs.dx = offset;
  RaiseInterrupt(0x21, &regs);
}

void Video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  RaiseInterrupt(0x10, &regs);
}

// The old mode again, which clears the screen; or, in the same mode, a cleared screen in
// the normal colours with the cursor at the top.
void RestoreScreen(bool clear_screen) {
  if (VideoMode() != machine.video_mode) {
    Video(machine.video_mode, 0, 0, 0);
  } else if (clear_screen) {
    Video(0x0600, kNormalAttribute << 8, 0x0000, 0x184F);
    Video(0x0200, 0, 0, 0);
  }
  Video(0x0100, 0, machine.cursor_shape, 0);
}

}  // namespace

void SaveMachine() {
  machine.break_offset = FarWord(0, kBreakVector * 4);
  machine.break_segment = FarWord(0, kBreakVector * 4 + 2);
  machine.copier_word = FarWord(0, kCopierWordOffset);
  machine.video_mode = VideoMode();
  pc::Registers regs;
  regs.set_ah(0x03);
  RaiseInterrupt(0x10, &regs);
  machine.cursor_shape = regs.cx;
  const uint16_t parent = NearOffset(ParentTerminateAddress);
  SetFarWord(CodeSegment(), parent, FarWord(PspSegment, kPspTerminateAddress));
  SetFarWord(CodeSegment(), parent + 2, FarWord(PspSegment, kPspTerminateAddress + 2));
  SetFarWord(PspSegment, kPspTerminateAddress, NearOffset(TerminateEntry));
  SetFarWord(PspSegment, kPspTerminateAddress + 2, CodeSegment());
  machine.saved = true;
  // DOS gives back INT 22h..24h itself from the PSP.
  SetVector(kCtrlCVector, CodeSegment(), NearOffset(CtrlCEntry));
  SetVector(kCriticalErrorVector, CodeSegment(), NearOffset(CriticalErrorEntry));
}

void RestoreMachine(bool clear_screen) {
  if (!machine.saved || machine.restored) return;
  machine.restored = true;
  GiveBackEms();
  pc::NoSound();
  asm volatile("cli");
  SetFarWord(0, kBreakVector * 4, machine.break_offset);
  SetFarWord(0, kBreakVector * 4 + 2, machine.break_segment);
  SetFarWord(0, kCopierWordOffset, machine.copier_word);
  asm volatile("sti");
  RestoreScreen(clear_screen);
}

void KeepLastLinesAtTermination() { machine.clear_at_termination = false; }

}  // namespace dos

// From TerminateEntry, at every end: the exit steps are due now unless they came first.
extern "C" void RestoreMachineAtTermination() { dos::RestoreMachine(dos::machine.clear_at_termination); }
