#include "copy/progress_display.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "shell/screen_kit.h"

TrackMapRecord TrackMap;
CopyTimerRecord CopyTimer;

namespace {

constexpr int kTimerColumn = 59;
constexpr int kReadTimeRow = 19, kTotalTimeRow = 21;
constexpr int kSecondsPerHour = 3600;

void CharAt(int column, int row, uint8_t character) {
  pc::GotoXY(column, row);
  pc::WriteChar(character);
}

uint8_t SymbolColour(char symbol) {
  switch (symbol) {
    case '#': return colour::kBlue;
    case 'R': return colour::kLightBlue;
    case 'V':
    case 'F': return colour::kYellow;
    default: return colour::kRed;
  }
}

// A row of a box: its left corner or bar, the same character across, its right end.
void BoxRow(int row, int left, int right, uint8_t first, uint8_t fill, uint8_t last) {
  CharAt(left, row, first);
  for (int column = left + 1; column < right; ++column) CharAt(column, row, fill);
  CharAt(right, row, last);
}

// Minutes and seconds as "mm:ss" and a blank. A total of 100 minutes or more gets a third
// minute digit rather than a character past "9" in the tens place.
void ShowTime(int row, uint16_t minutes, uint16_t seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u ", unsigned{minutes}, unsigned{seconds});
  SetColours(colour::kLightGrey, colour::kRed);
  WriteAt(kTimerColumn, row, text);
}

struct ClockReading {
  uint16_t minute, second;
};

// The DOS time of day; only minute and second count, so differences are taken modulo an hour.
ClockReading ReadClock() {
  pc::Registers regs;
  regs.set_ah(0x2C);
  pc::Intr(0x21, regs);
  return {regs.cl(), regs.dh()};
}

}  // namespace

void DrawTrackCell(int16_t cylinder, int16_t side, char symbol) {
  SetColours(colour::kLightGrey, SymbolColour(symbol));
  CharAt(15 + cylinder / 2, 9 + 2 * (cylinder % 2) + side, static_cast<uint8_t>(symbol));
}

void ClearTrackMap() {
  for (int16_t cylinder = 0; cylinder < kMapCylinders; ++cylinder) {
    for (int16_t side = 0; side < 2; ++side) {
      DrawTrackCell(cylinder, side, ' ');
      TrackMap.at(cylinder, side) = ' ';
    }
  }
}

void ClearTrackMapDisplay() {
  for (int16_t cylinder = 0; cylinder < kMapCylinders; ++cylinder) {
    for (int16_t side = 0; side < 2; ++side) DrawTrackCell(cylinder, side, ' ');
  }
}

void DrawTrackMapFrame() {
  SetColours(colour::kLightGrey, colour::kBlack);
  BoxRow(5, 7, 56, 201, 205, 187);
  CharAt(14, 5, 209);
  BoxRow(8, 7, 56, 199, 196, 182);
  CharAt(14, 8, 197);
  BoxRow(13, 7, 56, 200, 205, 188);
  CharAt(14, 13, 207);
  for (int row = 6; row <= 12; ++row) {
    if (row == 8) continue;
    CharAt(7, row, 186);
    CharAt(14, row, 179);
    CharAt(56, row, 186);
  }
  WriteAt(8, 6, "Track:");
  WriteAt(15, 6, "00000111112222233333444445555566666777778");
  WriteAt(15, 7, "02468024680246802468024680246802468024680");
  WriteAt(8, 9, "Side:0");
  WriteAt(13, 10, "1");
  WriteAt(13, 11, "0");
  WriteAt(13, 12, "1");
}

void DrawLegend() {
  struct Entry {
    char symbol;
    std::string_view text;
  };
  static constexpr Entry kEntries[] = {
      {'R', " : read"}, {'W', " : write"}, {'F', " : format"}, {'V', " : verify"}, {'#', " : error"},
  };
  SetColours(colour::kLightGrey, colour::kBlue);
  BoxRow(5, 58, 73, 201, 205, 187);
  CharAt(58, 6, 186);
  WriteAt(63, 6, "Symbol");
  CharAt(73, 6, 186);
  BoxRow(7, 58, 73, 199, 196, 182);
  for (int row = 8; row <= 12; ++row) {
    CharAt(58, row, 186);
    CharAt(73, row, 186);
  }
  BoxRow(13, 58, 73, 200, 205, 188);
  int row = 8;
  for (const Entry& entry : kEntries) {
    SetColours(colour::kLightGrey, SymbolColour(entry.symbol));
    CharAt(61, row, static_cast<uint8_t>(entry.symbol));
    SetColours(colour::kLightGrey, colour::kBlue);
    WriteAt(62, row, entry.text);
    ++row;
  }
}

// Two blanks after "00:00" also clear a three-digit total left by the copy before.
void ResetTimerDisplays() {
  SetColours(colour::kLightGrey, colour::kRed);
  for (int row = kReadTimeRow; row <= kTotalTimeRow; ++row) WriteAt(kTimerColumn, row, "00:00  ");
}

void StartPhaseTimer() {
  ClockReading now = ReadClock();
  CopyTimer.StartMinute = now.minute;
  CopyTimer.StartSecond = now.second;
  CopyTimer.ElapsedMinutes = 0;
  CopyTimer.ElapsedSeconds = 0;
}

// The time since the phase's start, from both readings at once, so the minutes move on
// with every update and not only with one that falls on a whole minute.
void UpdatePhaseTimer(uint8_t phase) {
  ClockReading now = ReadClock();
  const int start = CopyTimer.StartMinute * 60 + CopyTimer.StartSecond;
  const int elapsed = ((now.minute * 60 + now.second - start) % kSecondsPerHour + kSecondsPerHour) % kSecondsPerHour;
  CopyTimer.ElapsedMinutes = static_cast<uint16_t>(elapsed / 60);
  CopyTimer.ElapsedSeconds = static_cast<uint16_t>(elapsed % 60);
  ShowTime(kReadTimeRow + phase, CopyTimer.ElapsedMinutes, CopyTimer.ElapsedSeconds);
}

void SaveReadTime() {
  CopyTimer.SavedReadMinutes = CopyTimer.ElapsedMinutes;
  CopyTimer.SavedReadSeconds = CopyTimer.ElapsedSeconds;
  CopyTimer.ElapsedMinutes = 0;
  CopyTimer.ElapsedSeconds = 0;
}

void ShowTotalTime() {
  const uint16_t seconds = CopyTimer.ElapsedSeconds + CopyTimer.SavedReadSeconds;
  CopyTimer.ElapsedMinutes = static_cast<uint16_t>(CopyTimer.ElapsedMinutes + CopyTimer.SavedReadMinutes + seconds / 60);
  CopyTimer.ElapsedSeconds = seconds % 60;
  ShowTime(kTotalTimeRow, CopyTimer.ElapsedMinutes, CopyTimer.ElapsedSeconds);
}

void ResetProgressDisplayState() {
  std::memset(TrackMap.cells, ' ', sizeof TrackMap.cells);
  CopyTimer = {};
}
