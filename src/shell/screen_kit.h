// The screen and keyboard operations that every part of the user interface uses.
#pragma once
#include <cstdint>
#include <string_view>

// Colours of the text screen.
namespace colour {
constexpr uint8_t kBlack = 0, kBlue = 1, kCyan = 3, kRed = 4, kLightGrey = 7;
constexpr uint8_t kLightBlue = 9, kYellow = 14, kWhite = 15;
}  // namespace colour

// Scan codes that the program tests, and what PollKey gives when no key waits.
namespace key {
constexpr uint8_t kEsc = 0x01, kEnter = 0x1C, kSpace = 0x39, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kNone = 255;
constexpr uint8_t kEscCharacter = 0x1B;
}  // namespace key

constexpr int kPromptRow = 24;
constexpr int kStatusRow = 25;
constexpr int kMessageColumn = 5;

// The current choice of the open selection dialog, which ChoiceColours compares against.
extern int DialogChoice;

void SetColours(uint8_t background, uint8_t foreground);
void MenuItemColours(int item);
void ChoiceColours(int choice);
void ClearStatusRow();
void ClearPromptRow();
void ClearMessageField();
void ShowMessageAndWait(std::string_view text);
uint8_t PollKey();
// PollKey again and again until a key comes: its scan code.
uint8_t WaitForScanCode();
void HideCursor();
void ShowCursor();
void Beep();
// Text at a column and row (1-based) in the current colours.
void WriteAt(int column, int row, std::string_view text);
