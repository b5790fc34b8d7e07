// The typed line of pc.h, built on the other calls of pc.h alone: the emulated PC and the
// real-mode one (src/real_pc) share it.
#include "pc/pc.h"

namespace pc {

// A line is typed from the BIOS keyboard buffer: it starts clean, and the scan code that a
// blocking key read still holds stays there for the next ReadKey.
std::string ReadLine(int max_length) {
  constexpr int kColumns = 80;
  std::string line;
  for (;;) {
    Registers regs;
    regs.set_ah(0x00);
    Intr(0x16, regs);
    const uint8_t c = regs.al();
    if (c == 0 || c == 0xE0) continue;  // a key without a character: no editing keys here
    if (c == 0x0D) return line;
    if (c == 0x08) {
      if (line.empty()) continue;
      line.pop_back();
      int column = CursorColumn(), row = CursorRow();
      if (column > 1) {
        --column;
      } else if (row > 1) {
        column = kColumns;
        --row;
      }
      GotoXY(column, row);
      WriteChar(' ');
      GotoXY(column, row);
      continue;
    }
    if (c < 0x20 || static_cast<int>(line.size()) >= max_length) continue;
    line += static_cast<char>(c);
    WriteChar(c);
  }
}

}  // namespace pc
