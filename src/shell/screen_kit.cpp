/*
 * Sets colours, writes text at 1-based positions and shapes the cursor through the pc layer, and
 * reads keys from the BIOS. The two highlight functions compare an item's number with MenuPosition
 * or DialogChoice, so a caller updates that global before it redraws. The clearing functions leave
 * their own colours set, so text written after them needs its own SetColours first.
 */
#include "shell/screen_kit.h"

#include "pc/pc.h"
#include "shell/trackdup_main.h"

int DialogChoice = 0;

void SetColours(uint8_t background, uint8_t foreground) {
  pc::TextBackground(background);
  pc::TextColour(foreground);
}

void MenuItemColours(int item) {
  SetColours(colour::kCyan, item == MenuPosition ? colour::kWhite : colour::kBlack);
}

void ChoiceColours(int choice) {
  SetColours(colour::kCyan, choice == DialogChoice ? colour::kWhite : colour::kBlack);
}

namespace {
// Column 80 keeps the band colour of the skeleton, so the blanks stop at column 79.
void BlankRow(int row, uint8_t background, uint8_t foreground) {
  SetColours(background, foreground);
  for (int column = 1; column <= 79; ++column) {
    pc::GotoXY(column, row);
    pc::WriteChar(' ');
  }
}
}  // namespace

void ClearStatusRow() { BlankRow(kStatusRow, colour::kBlue, colour::kBlack); }
void ClearPromptRow() { BlankRow(kPromptRow, colour::kCyan, colour::kBlack); }

void ClearMessageField() {
  pc::GotoXY(kMessageColumn, kStatusRow);
  SetColours(colour::kBlue, colour::kWhite);
  // The field is columns 5 to 28, so a message of at most 24 characters is wiped whole.
  for (int i = 0; i < 24; ++i) pc::WriteChar(' ');
}

void ShowMessageAndWait(std::string_view text) {
  ClearMessageField();
  pc::GotoXY(kMessageColumn, kStatusRow);
  SetColours(colour::kBlue, colour::kWhite);
  pc::WriteText(text);
  pc::ReadKey();  // any key; the scan code of a key without a character stays pending
  ClearMessageField();
}

uint8_t PollKey() {
  for (;;) {
    pc::Registers regs;
    regs.set_ah(0x01);
    pc::Intr(0x16, regs);
    // Function 01h only looks at the buffer, with the zero flag set when it is empty. Function 00h
    // would wait for a key, so it is called only when one is there to take.
    if (regs.zero()) return key::kNone;
    regs = {};
    regs.set_ah(0x00);
    pc::Intr(0x16, regs);
    if (regs.ax != 0) return regs.ah();  // 0000h, the BIOS's entry after Ctrl-Break, is no key
  }
}

uint8_t WaitForScanCode() {
  uint8_t scan;
  while ((scan = PollKey()) == key::kNone) {
  }
  return scan;
}

namespace {
void SetCursorShape(uint8_t start, uint8_t end) {
  pc::Registers regs;
  regs.set_ah(0x01);
  regs.set_ch(start);
  regs.set_cl(end);
  pc::Intr(0x10, regs);
}
}  // namespace

// A start line greater than the end line makes the cursor invisible.
void HideCursor() { SetCursorShape(0x01, 0x00); }
void ShowCursor() { SetCursorShape(0x0D, 0x0F); }

void Beep() {
  pc::Sound(500);
  pc::Delay(200);
  pc::NoSound();
}

void WriteAt(int column, int row, std::string_view text) {
  pc::GotoXY(column, row);
  pc::WriteText(text);
}
