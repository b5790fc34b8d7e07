// The program's entry point, its start-up, main menu loop and exit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern int MenuPosition;        // 1..7, the highlighted command
extern int16_t LastMemoryCylinder;  // N: cylinders 0..N of a copy live in memory slots
extern uint16_t TotalMemoryK;   // 640 + 16 x the EMS pages taken at start-up

// The program's main procedure; args is the DOS command line. Returns the exit code.
int TrackdupMain(const std::vector<std::string>& args);
// The heap blocks the program takes at start however little memory is free: the track
// store's two transfer buffers. It cannot run without room for them.
std::vector<uint32_t> LeastHeapBlocks();

void DrawMenuBar();
void DrawMenuHelp();
void InstallBreakGuard();
void RemoveBreakGuard();
