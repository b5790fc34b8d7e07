// The text-screen facility on a real PC: cells written into B800, the BIOS cursor, INT 16h
// keys, the speaker through the timer's channel 2, and waits through INT 15h.
#include "real_pc/crt.h"
#include "real_pc/key_script.h"
#include "real_pc/real_mode.h"
#include "pc/pc.h"

namespace pc {

namespace {

constexpr int kColumns = 80, kRows = 25;

// The state shared by the functions below. The position is 1-based and stays within the 80 x 25
// screen, since GotoXY ignores anything outside, NextRow scrolls at the bottom and StartScreen
// limits what the BIOS reports. Code that moves it must call PlaceCursor for the visible cursor to
// follow.
struct Crt {
  int column = 1, row = 1;
  uint8_t attribute = 0x07;
  uint8_t pending_scan = 0;  // the second read of a key without a character
} crt;

uint16_t CellOffset(int column, int row) { return static_cast<uint16_t>(((row - 1) * kColumns + (column - 1)) * 2); }

void SetCell(int column, int row, uint8_t character) {
  // The character is the low byte and so comes first in memory: 'A' in colour 07h is the word
  // 0741h.
  dos::SetFarWord(dos::kVideoSegment, CellOffset(column, row), static_cast<uint16_t>(crt.attribute << 8 | character));
}

// The blinking cursor follows the text cursor.
void PlaceCursor() {
  Registers regs;
  regs.set_ah(0x02);
  regs.set_dh(static_cast<uint8_t>(crt.row - 1));
  regs.set_dl(static_cast<uint8_t>(crt.column - 1));
  RaiseInterrupt(0x10, &regs);
}

void ScrollUp() {
  // Each row must be copied up before it is itself overwritten, hence the order from the top.
  for (int row = 1; row < kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      dos::SetFarWord(dos::kVideoSegment, CellOffset(column, row), dos::FarWord(dos::kVideoSegment, CellOffset(column, row + 1)));
    }
  }
  for (int column = 1; column <= kColumns; ++column) SetCell(column, kRows, ' ');
}

void NextRow() {
  crt.column = 1;
  if (crt.row == kRows) {
    ScrollUp();
  } else {
    ++crt.row;
  }
}

// Leaves the BIOS cursor where it was, so that WriteText can write a whole string and move the
// cursor once at its end.
void PutChar(uint8_t character) {
  SetCell(crt.column, crt.row, character);
  if (crt.column == kColumns) {
    NextRow();
  } else {
    ++crt.column;
  }
}

void OutPort(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }
uint8_t InPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

}  // namespace

void GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  crt.column = column;
  crt.row = row;
  PlaceCursor();
}

int CursorColumn() { return crt.column; }
int CursorRow() { return crt.row; }

void TextColour(uint8_t foreground) {
  // Keeps the background and clears bit 7: foreground 14 on attribute 17h gives 1Eh.
  crt.attribute = static_cast<uint8_t>((crt.attribute & 0x70) | (foreground & 0x0F));
}

void TextBackground(uint8_t background) {
  // Three bits of background, with the foreground kept: 1 on attribute 0Eh gives 1Eh.
  crt.attribute = static_cast<uint8_t>((crt.attribute & 0x0F) | ((background & 0x07) << 4));
}

void WriteChar(uint8_t character) {
  PutChar(character);
  PlaceCursor();
  dos::NoteProgramActivity();
}

void WriteText(std::string_view text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
  PlaceCursor();
  dos::NoteProgramActivity();
}

void LineBreak() {
  NextRow();
  PlaceCursor();
  dos::NoteProgramActivity();
}

void ClearScreen() {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) SetCell(column, row, ' ');
  }
  crt.column = crt.row = 1;
  PlaceCursor();
  dos::NoteProgramActivity();
}

void Sound(uint16_t hertz) {
  if (hertz < 19) hertz = 19;  // the timer's divisor has 16 bits
  // 440 Hz gives 2711, or 0A97h, sent below as 97h and then 0Ah, since the mode set on port 43h
  // takes the low byte first. At 18 Hz the result would be 66287, too large for 16 bits.
  const uint16_t divisor = static_cast<uint16_t>(1193182u / hertz);
  OutPort(0x43, 0xB6);  // channel 2, square wave
  OutPort(0x42, static_cast<uint8_t>(divisor & 0xFF));
  OutPort(0x42, static_cast<uint8_t>(divisor >> 8));
  // Bits 0 and 1 start the channel and let it through to the speaker. The port's other bits have
  // other uses, so they are read and written back unchanged.
  OutPort(0x61, static_cast<uint8_t>(InPort(0x61) | 0x03));
}

void NoSound() { OutPort(0x61, static_cast<uint8_t>(InPort(0x61) & ~0x03)); }

// INT 15h 86h waits in microseconds on every AT; where it fails, the BIOS tick count
// (18.2 a second, at 0040:006C) is watched instead.
void Delay(uint32_t milliseconds) {
  Registers regs;
  const uint32_t microseconds = milliseconds * 1000;
  regs.set_ah(0x86);
  // CX takes the high word and DX the low: 1000 ms is 1000000, or F4240h, so CX is 000Fh and DX
  // 4240h.
  regs.cx = static_cast<uint16_t>(microseconds >> 16);
  regs.dx = static_cast<uint16_t>(microseconds & 0xFFFF);
  RaiseInterrupt(0x15, &regs);
  if (!regs.carry()) return;
  // 91 / 5000 is 0.0182 ticks a millisecond, and adding 4999 rounds up: 100 ms gives 14099 / 5000
  // = 2 ticks, 0 ms gives none.
  uint32_t ticks = (milliseconds * 91 + 4999) / 5000;
  uint16_t last = dos::FarWord(0x0040, 0x006C);
  while (ticks > 0) {
    const uint16_t now = dos::FarWord(0x0040, 0x006C);
    // Only a change is looked for, so the count's low word is enough and its wrap to 0 does no
    // harm.
    if (now != last) {
      last = now;
      --ticks;
    }
  }
}

uint8_t ReadKey() {
  if (crt.pending_scan != 0) {
    const uint8_t scan = crt.pending_scan;
    crt.pending_scan = 0;
    return scan;
  }
  Registers regs;
  do {  // an entry of 0000h, which the BIOS leaves after Ctrl-Break, is no key
    regs = {};
    regs.set_ah(0x00);
    Intr(0x16, regs);
  } while (regs.ax == 0);
  if (regs.al() == 0 || regs.al() == 0xE0) {
    crt.pending_scan = regs.ah();
    return 0;
  }
  return regs.al();
}

}  // namespace pc

namespace dos {

void StartScreen() {
  pc::Registers regs;
  regs.set_ah(0x0F);
  RaiseInterrupt(0x10, &regs);
  // Modes 2 and 3 are both 80-column colour text, so the screen is left as it stands; any other
  // mode is changed to 3.
  if (regs.al() != 0x02 && regs.al() != 0x03) {
    regs = {};
    regs.ax = 0x0003;
    RaiseInterrupt(0x10, &regs);
  }
  regs = {};
  regs.set_ah(0x03);
  RaiseInterrupt(0x10, &regs);
  // Output goes on from where the BIOS cursor stands, counted from 1 instead of 0. A screen with
  // more rows may report one past the 25 used here: 24 becomes row 25, and so does 30.
  pc::crt.row = regs.dh() < pc::kRows ? regs.dh() + 1 : pc::kRows;
  pc::crt.column = regs.dl() < pc::kColumns ? regs.dl() + 1 : pc::kColumns;
}

}  // namespace dos
