// The free functions of pc.h on a real PC: interrupts, far memory and the DOS heap.
#include <cstddef>

#include "real_pc/key_script.h"
#include "real_pc/real_mode.h"
#include "pc/pc.h"
#include "pc_common/dma_boundary.h"

static_assert(offsetof(pc::Registers, ax) == 0 && offsetof(pc::Registers, es) == 16 &&
                  offsetof(pc::Registers, flags) == 18 && sizeof(pc::Registers) == 20,
              "interrupts.S loads and stores the registers in this order");

extern "C" {
extern char HandlerEntries[];
uint16_t CriticalErrorCode;  // set by CriticalErrorEntry, 0FFFFh while none came
}

namespace pc {

namespace {

// A DOS call that met a critical error fails with 150 + its code, as on the emulated PC.
constexpr uint16_t kNoCriticalError = 0xFFFF;
constexpr uint16_t kCriticalErrorBase = 150;

void RaiseDos(Registers& regs) {
  CriticalErrorCode = kNoCriticalError;
  RaiseInterrupt(0x21, &regs);
  if (regs.carry() && CriticalErrorCode != kNoCriticalError) {
    regs.ax = static_cast<uint16_t>(kCriticalErrorBase + (CriticalErrorCode & 0xFF));
  }
}

// EMS pages stay taken when a program ends without giving them back (a script's end, a
// fault): the handles the program holds are kept here so that its exit can free them.
constexpr uint8_t kEmsAllocate = 0x43, kEmsRelease = 0x45;
uint16_t ems_handles[4];
int ems_handle_count = 0;

void RaiseEms(Registers& regs) {
  const uint8_t function = regs.ah();
  RaiseInterrupt(0x67, &regs);
  if (regs.ah() != 0) return;
  if (function == kEmsAllocate && ems_handle_count < 4) ems_handles[ems_handle_count++] = regs.dx;
  if (function == kEmsRelease) {
    for (int i = 0; i < ems_handle_count; ++i) {
      if (ems_handles[i] == regs.dx) ems_handles[i] = ems_handles[--ems_handle_count];
    }
  }
}

}  // namespace

void Intr(uint8_t number, Registers& regs) {
  if (number == 0x16 && dos::KeyScriptServes(regs)) return;
  dos::NoteProgramActivity();
  if (number == 0x21) {
    RaiseDos(regs);
  } else if (number == 0x67) {
    RaiseEms(regs);
  } else if (number == 0x13) {
    // A buffer in the EMS frame can cross a boundary wherever the manager put the frame.
    DiskCallWithinDmaBoundaries(regs, [](Registers& disk) { RaiseInterrupt(0x13, &disk); });
  } else {
    RaiseInterrupt(number, &regs);
  }
}

// Four interrupt entries, each calling the handler given for it.
namespace {
constexpr int kHandlerSlots = 4;
constexpr uint16_t kHandlerEntryBytes = 4;  // a push of the slot and a short jump, two bytes each
InterruptHandler handlers[kHandlerSlots];
}  // namespace

FarPtr HandlerAddress(InterruptHandler handler) {
  int slot = 0;
  while (slot < kHandlerSlots && handlers[slot] != nullptr && handlers[slot] != handler) ++slot;
  if (slot == kHandlerSlots) dos::Abort("too many interrupt handlers");
  handlers[slot] = handler;
  return MakeFarPtr(dos::CodeSegment(), static_cast<uint16_t>(dos::NearOffset(HandlerEntries) + slot * kHandlerEntryBytes));
}

uint8_t ReadByte(uint16_t segment, uint16_t offset) { return dos::FarByte(segment, offset); }
void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) { dos::SetFarByte(segment, offset, value); }
uint16_t ReadWord(uint16_t segment, uint16_t offset) { return dos::FarWord(segment, offset); }
void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) { dos::SetFarWord(segment, offset, value); }

namespace {

uint16_t Paragraphs(uint32_t bytes) { return static_cast<uint16_t>(bytes == 0 ? 1 : (bytes + 15) / 16); }

// Blocks up to 64 KB start past the DMA boundary they would cross.
bool BlockCrossesDmaBoundary(uint16_t segment, uint32_t bytes) {
  return bytes <= 0x10000 && CrossesDmaBoundary(static_cast<uint32_t>(segment) << 4, bytes);
}

uint16_t DosAllocate(uint16_t paragraphs) {
  Registers regs;
  regs.set_ah(0x48);
  regs.bx = paragraphs;
  RaiseInterrupt(0x21, &regs);
  return regs.carry() ? 0 : regs.ax;
}

void DosFree(uint16_t segment) {
  Registers regs;
  regs.set_ah(0x49);
  regs.es = segment;
  RaiseInterrupt(0x21, &regs);
}

}  // namespace

FarPtr Allocate(uint32_t bytes) {
  if (bytes > 0xFFFF0) return 0;
  uint16_t segment = DosAllocate(Paragraphs(bytes));
  if (segment == 0 || !BlockCrossesDmaBoundary(segment, bytes)) return MakeFarPtr(segment, 0);
  // Fill the space up to the boundary, take the block after it, give the filler back.
  DosFree(segment);
  const uint16_t boundary = static_cast<uint16_t>((segment + 0x1000) & 0xF000);
  const uint16_t filler = DosAllocate(static_cast<uint16_t>(boundary - segment));
  segment = DosAllocate(Paragraphs(bytes));
  if (filler != 0) DosFree(filler);
  return MakeFarPtr(segment, 0);
}

void Free(FarPtr block, uint32_t) {
  if (block != 0) DosFree(FarSegment(block));
}

uint32_t HeapFreeBytes() {
  Registers regs;
  regs.set_ah(0x48);
  regs.bx = 0xFFFF;  // more than there is: DOS answers with the largest block
  RaiseInterrupt(0x21, &regs);
  return static_cast<uint32_t>(regs.bx) * 16;
}

// Blocks in the program's data segment, placed so that none crosses a DMA boundary either.
FarPtr StaticData(uint16_t bytes) {
  alignas(16) static uint8_t pool[4096];
  static uint16_t used = 0;
  const uint16_t segment = dos::DataSegment();
  for (;;) {
    const uint16_t offset = static_cast<uint16_t>(dos::NearOffset(pool) + used);
    if (used + bytes > sizeof pool) return 0;
    const uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
    if (!CrossesDmaBoundary(linear, bytes)) {
      used = static_cast<uint16_t>(used + ((bytes + 15) & ~15u));
      return MakeFarPtr(segment, offset);
    }
    used = static_cast<uint16_t>(used + (0x10000 - (linear & 0xFFFF)));
  }
}

}  // namespace pc

void dos::GiveBackEms() {
  while (pc::ems_handle_count > 0) {
    pc::Registers regs;
    regs.set_ah(pc::kEmsRelease);
    regs.dx = pc::ems_handles[pc::ems_handle_count - 1];
    pc::RaiseEms(regs);
    if (regs.ah() != 0) --pc::ems_handle_count;  // a manager that refuses: nothing more to do
  }
}

// Called by the interrupt entries with the frame they left on the interrupted stack: the
// eight 32-bit registers of PUSHAD, then FS ES DS, the slot and the interrupt's IP CS flags.
extern "C" void DispatchHandler(uint16_t frame_segment, uint16_t frame_offset) {
  enum Word { kDi = 0, kSi = 2, kBp = 4, kBx = 8, kDx = 10, kCx = 12, kAx = 14, kEs = 17, kDs = 18, kSlot = 19, kFlags = 22 };
  auto word = [&](Word index) { return dos::FarWord(frame_segment, static_cast<uint16_t>(frame_offset + 2 * index)); };
  auto set_word = [&](Word index, uint16_t value) {
    dos::SetFarWord(frame_segment, static_cast<uint16_t>(frame_offset + 2 * index), value);
  };
  pc::Registers regs;
  regs.di = word(kDi);
  regs.si = word(kSi);
  regs.bp = word(kBp);
  regs.bx = word(kBx);
  regs.dx = word(kDx);
  regs.cx = word(kCx);
  regs.ax = word(kAx);
  regs.es = word(kEs);
  regs.ds = word(kDs);
  regs.flags = word(kFlags);
  pc::handlers[word(kSlot)](regs);
  set_word(kDi, regs.di);
  set_word(kSi, regs.si);
  set_word(kBp, regs.bp);
  set_word(kBx, regs.bx);
  set_word(kDx, regs.dx);
  set_word(kCx, regs.cx);
  set_word(kAx, regs.ax);
  set_word(kEs, regs.es);
  set_word(kDs, regs.ds);
  set_word(kFlags, regs.flags);
}
