// Runs of the program for the dialog tests: the settings it starts from, written as the
// configuration file, and the script and screen pieces those tests share.
#pragma once
#include <string>

#include "pc/emulated_pc.h"
#include "support/pc_harness.h"

namespace harness {

struct StartSettings {
  char source_drive = 'A', target_drive = 'A';
  std::string source_type = "1.2M", target_type = "1.2M", verify = "Disable", sides = "Double";
  std::string temp_path = "D:\\TRACKDUP.TMP", source_file = "C:\\1.DAT", target_file = "C:\\1.DAT";
  int start_track = 0, end_track = 79;

  std::string ConfigFile() const;  // the eleven lines of TRDUP.CFG
};

// Writes `start` as TRDUP.CFG on C: and runs the program with the harness's script.
pc::RunResult RunFrom(PcHarness& h, const StartSettings& start);
// The same, left at the key wait that the script no longer answers.
void RunFromUntilWaiting(PcHarness& h, const StartSettings& start);

// Script lines: `text` typed (nothing for an empty text), the same followed by Enter, and
// the two Esc that leave the program.
std::string Type(const std::string& text);
std::string TypeLine(const std::string& text);
extern const char* const kLeaveScript;

// A row as the screen shows it: the text and blanks up to column 80.
std::string Padded(const std::string& text);
// Back in the menu after a dialog: the prompt row blank, the status row only the help.
void ExpectRowsCleared(const PcHarness& h, const std::string& help);
// A dialog's question: the prompt row holds `prompt` from column 5, black on cyan.
void ExpectPrompt(const PcHarness& h, const std::string& prompt);

}  // namespace harness
