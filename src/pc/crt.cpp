// The text-screen facility: output at the cursor into video memory, keys, tone and delay.
#include "pc/machine.h"
#include "pc/pc.h"

namespace pc {

namespace {

constexpr int kColumns = 80, kRows = 25;

Machine& M() { return *Machine::Current(); }
Machine::Crt& State() { return M().crt(); }

uint32_t CellAddress(int column, int row) {
  return Memory::Linear(kVideoSegment, static_cast<uint16_t>(((row - 1) * kColumns + (column - 1)) * 2));
}

// Moves every row up by one and blanks row 25 in the current colours.
void ScrollUp() {
  Memory& memory = M().memory();
  for (int row = 1; row < kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      memory.SetWord(CellAddress(column, row), memory.Word(CellAddress(column, row + 1)));
    }
  }
  for (int column = 1; column <= kColumns; ++column) {
    memory.SetByte(CellAddress(column, kRows), ' ');
    memory.SetByte(CellAddress(column, kRows) + 1, State().attribute);
  }
}

void NextRow() {
  Machine::Crt& crt = State();
  crt.column = 1;
  if (crt.row == kRows) {
    ScrollUp();
  } else {
    ++crt.row;
  }
}

}  // namespace

void GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  State().column = column;
  State().row = row;
}

int CursorColumn() { return State().column; }
int CursorRow() { return State().row; }

void TextColour(uint8_t foreground) {
  State().attribute = static_cast<uint8_t>((State().attribute & 0x70) | (foreground & 0x0F));
}

void TextBackground(uint8_t background) {
  State().attribute = static_cast<uint8_t>((State().attribute & 0x0F) | ((background & 0x07) << 4));
}

void WriteChar(uint8_t character) {
  Machine::Crt& crt = State();
  Memory& memory = M().memory();
  memory.SetByte(CellAddress(crt.column, crt.row), character);
  memory.SetByte(CellAddress(crt.column, crt.row) + 1, crt.attribute);
  M().NoteOutput();
  if (crt.column == kColumns) {
    NextRow();
  } else {
    ++crt.column;
  }
}

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void LineBreak() {
  NextRow();
  M().NoteOutput();
}

void ClearScreen() {
  Memory& memory = M().memory();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      memory.SetByte(CellAddress(column, row), ' ');
      memory.SetByte(CellAddress(column, row) + 1, State().attribute);
    }
  }
  State().column = 1;
  State().row = 1;
  M().NoteOutput();
}

void Sound(uint16_t) { M().SetTone(true); }
void NoSound() { M().SetTone(false); }
void Delay(uint32_t milliseconds) { M().SpendTime(milliseconds); }

uint8_t ReadKey() { return M().ReadKey(); }

}  // namespace pc
