// The text facility of pc.h, as a program's CRT library has it: output at the cursor
// through the video service, keys through INT 16h, tone and delay.
#include "pc/emulated_pc.h"
#include "pc/core/interrupt_numbers.h"
#include "pc/pc.h"

namespace pc {

namespace {

EmulatedPc& Pc() { return EmulatedPc::Running(); }
Video& Screen() { return Pc().video(); }
TextCursor& State() { return Screen().cursor(); }

}  // namespace

void GotoXY(int column, int row) {
  // Positions count from 1; one off the screen leaves the cursor where it was.
  if (column < 1 || column > Video::kColumns || row < 1 || row > Video::kRows) return;
  State().column = column;
  State().row = row;
}

int CursorColumn() { return State().column; }
int CursorRow() { return State().row; }

void TextColour(uint8_t foreground) {
  // The foreground is bits 0 to 3 and the background bits 4 to 6; bit 7, blinking, is cleared.
  // Foreground 14 turns 1Fh into 1Eh.
  State().attribute = static_cast<uint8_t>((State().attribute & 0x70) | (foreground & 0x0F));
}

void TextBackground(uint8_t background) {
  State().attribute = static_cast<uint8_t>((State().attribute & 0x0F) | ((background & 0x07) << 4));
}

void WriteChar(uint8_t character) { Screen().WriteChar(character); }

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void LineBreak() { Screen().LineBreak(); }
void ClearScreen() { Screen().Clear(); }

// The argument is ignored: the PC learns only that a tone is on.
void Sound(uint16_t) { Pc().Tone(true); }
void NoSound() { Pc().Tone(false); }
void Delay(uint32_t milliseconds) { Pc().SpendTime(milliseconds); }

uint8_t ReadKey() {
  Keyboard& keyboard = Pc().keyboard();
  if (keyboard.pending_scan != 0) {
    uint8_t scan = keyboard.pending_scan;
    keyboard.pending_scan = 0;
    return scan;
  }
  Registers regs;
  do {  // an entry of 0000h, which the BIOS leaves after Ctrl-Break, is no key
    regs = {};
    regs.set_ah(int16::kReadKey);
    Intr(vector::kKeyboard, regs);
  } while (regs.ax == 0);
  if (regs.al() == 0 || regs.al() == 0xE0) {
    keyboard.pending_scan = regs.ah();
    return 0;
  }
  return regs.al();
}

}  // namespace pc
