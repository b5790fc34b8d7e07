// The Copy command: a source phase fills the track store, a target phase empties it.
#pragma once
#include <cstdint>
#include <string_view>

// The outcome of the running copy phase: 0 go on, 1 Esc, 2 full or write-protected,
// 3 drive not ready, 4 temp record missing (write phase), 5 image file without its magic,
// 6 the source phase could not begin (no temp file, or no format to read).
extern int16_t CopyState;
constexpr int16_t kCopyGoOn = 0, kCopyUserAborted = 1, kCopyFullOrProtected = 2, kCopyDriveNotReady = 3,
                  kCopyTempRecordMissing = 4, kCopyNoImageMagic = 5, kCopyNotStarted = 6;

void RunCopyCommand();
void RunTargetPhase();

// A prompt or question of the copy, black on cyan at column 5 of the cleared row 24.
void ShowPrompt(std::string_view text);
// Why a phase stopped, white on blue at column 5 of row 25 with the prompt row cleared;
// then the key that takes the user back to the menu.
void ShowStopMessage(std::string_view text);
void WaitAfterStopMessage();
// The message of a disk phase that stopped with this state, or nothing; code 2 is a full
// temp drive in the read phase and a write-protected target in the write phase.
const char* StopMessageOf(int16_t state, const char* full_or_protected);

void ResetCopyState();
