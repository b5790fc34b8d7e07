// The test facility: keys from the file that the DOS variable TRDKEYS names, in the script
// language of the emulated PC, and the screen written to the file TRDSCREEN names at the end.
#pragma once
#include <string_view>

#include "pc/registers.h"

namespace dos {

// Reads and parses the script, if TRDKEYS is set; a script that cannot be read ends the run.
void StartKeyScript();
// INT 16h while a script runs: functions 00h and 01h are served from it (true); without a
// script the BIOS serves them (false).
bool KeyScriptServes(pc::Registers& regs);
// Output or an interrupt other than the keyboard's: the program is busy, not waiting.
void NoteProgramActivity();
// The 25 rows with their trailing blanks cut, then why the run ended when that was not the
// script running out, into the file TRDSCREEN names (when a script runs).
void WriteScreenFile(std::string_view why);

}  // namespace dos
