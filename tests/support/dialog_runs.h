// Runs of the program for the dialog tests: from settings written as the configuration
// file, with the script and screen pieces those tests share.
#pragma once
#include <string>

#include "pc/emulated_pc.h"
#include "support/copier.h"
#include "support/pc_harness.h"

namespace harness {

// Writes `start` as TRDUP.CFG on C: and runs the program with the harness's script.
pc::RunResult RunFrom(PcHarness& h, const StartSettings& start);
// The same, left at the key wait that the script no longer answers.
void RunFromUntilWaiting(PcHarness& h, const StartSettings& start);

// Script lines: `text` typed (nothing for an empty text), the same followed by Enter, and
// the two Esc that leave the program.
std::string Type(const std::string& text);
std::string TypeLine(const std::string& text);
extern const std::string kLeaveScript;

// A row as the screen shows it: the text and blanks up to column 80.
std::string Padded(const std::string& text);
// Back in the menu after a dialog: the prompt row blank, the status row only the help.
void ExpectRowsCleared(const PcHarness& h, const std::string& help);
// A dialog's question: the prompt row holds `prompt` from column 5, black on cyan.
void ExpectPrompt(const PcHarness& h, const std::string& prompt);
// The same, from the default settings after the script `keys`.
void ExpectPromptAfter(const std::string& keys, const std::string& prompt);

}  // namespace harness
