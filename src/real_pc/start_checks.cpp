#include "real_pc/start_checks.h"

#include <cstdio>
#include <vector>

#include "pc/pc.h"
#include "real_pc/real_mode.h"
#include "shell/trackdup_main.h"

namespace dos {

namespace {

constexpr uint8_t kRefused = 2;
constexpr uint8_t kMonochromeMode = 0x07;

void RefuseOldDos() {
  pc::Registers regs;
  regs.ax = 0x3000;
  RaiseInterrupt(0x21, &regs);
  const uint8_t major = regs.al(), minor = regs.ah();
  if (major > 3 || (major == 3 && minor >= 10)) return;
  EndWithMessage("needs DOS 3.1 or later", kRefused);
}

// The screen is drawn at B800h, which a monochrome adapter does not have.
void RefuseMonochromeScreen() {
  pc::Registers regs;
  regs.set_ah(0x0F);
  RaiseInterrupt(0x10, &regs);
  if (regs.al() == kMonochromeMode) EndWithMessage("needs a colour text screen (CGA, EGA or VGA)", kRefused);
}

// As DOS does not load a program whose least memory does not fit: the blocks that the
// program takes at start whatever the free memory must all fit at once.
void RefuseTooLittleMemory() {
  const std::vector<uint32_t> blocks = LeastHeapBlocks();
  std::vector<pc::FarPtr> taken;
  uint32_t least = 0;
  bool fits = true;
  for (uint32_t bytes : blocks) {
    least += (bytes + 15) / 16 * 16;
    const pc::FarPtr block = pc::Allocate(bytes);
    if (block == 0) fits = false;
    taken.push_back(block);
  }
  for (size_t i = 0; i < blocks.size(); ++i) pc::Free(taken[i], blocks[i]);
  if (fits) return;
  char why[80];
  snprintf(why, sizeof why, "needs at least %u bytes of free conventional memory; %u are free",
           static_cast<unsigned>(least), static_cast<unsigned>(pc::HeapFreeBytes()));
  EndWithMessage(why, kRefused);
}

}  // namespace

void RefuseUnsuitableMachine() {
  RefuseOldDos();
  RefuseMonochromeScreen();
  RefuseTooLittleMemory();
}

}  // namespace dos
