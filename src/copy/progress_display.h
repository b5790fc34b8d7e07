// The track map, its legend and the three timers of a copy.
#pragma once
#include <cstdint>

#include "shell/copier_contract.h"

// The map the image header keeps, cell for cell.
constexpr int kMapCylinders = copier_contract::kTdMapCylinders;
constexpr int kMapCells = kMapCylinders * 2;

// The status of every track (cell 2 x cylinder + side): blank, 'R' or '#'.
struct TrackMapRecord {
  char cells[kMapCells];
  char& at(int cylinder, int side) { return cells[2 * cylinder + side]; }
};
extern TrackMapRecord TrackMap;

struct CopyTimerRecord {
  uint16_t StartMinute = 0, StartSecond = 0;
  uint16_t ElapsedMinutes = 0, ElapsedSeconds = 0;
  uint16_t SavedReadMinutes = 0, SavedReadSeconds = 0;
};
extern CopyTimerRecord CopyTimer;

void DrawTrackCell(int16_t cylinder, int16_t side, char symbol);
void ClearTrackMap();
void ClearTrackMapDisplay();
void DrawTrackMapFrame();
void DrawLegend();
void ResetTimerDisplays();
void StartPhaseTimer();
void UpdatePhaseTimer(uint8_t phase);  // 0: read (row 19), 1: write (row 20)
void SaveReadTime();
void ShowTotalTime();

void ResetProgressDisplayState();
