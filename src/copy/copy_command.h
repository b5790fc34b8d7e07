// The Copy command: a source phase fills the track store, a target phase empties it.
#pragma once
#include <cstdint>

// The outcome of the running copy phase: 0 go on, 1 Esc, 2 full or write-protected,
// 3 drive not ready, 4 temp record missing (write phase), 5 image file without its magic.
extern int16_t CopyState;

void RunCopyCommand();
void RunTargetPhase();

void ResetCopyState();
