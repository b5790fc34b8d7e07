// What the program changes of the machine and gives back however it ends: INT 1Bh, the
// word the copier writes at 0000:020Dh, the EMS pages, the speaker, the video mode and the
// cursor.
#pragma once

namespace dos {

// Notes the machine as the program found it, and hooks INT 23h, INT 24h and the terminate
// address, through which DOS passes at every end of the program.
void SaveMachine();
// Puts the machine back, once. clear_screen: the copier's screen is still up (its own end
// leaves a cleared screen with its last lines, which stay).
void RestoreMachine(bool clear_screen);
// The copier ended itself: its last lines stay when DOS ends the program.
void KeepLastLinesAtTermination();

}  // namespace dos
