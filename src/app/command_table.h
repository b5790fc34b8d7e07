// A command of trackdup as one row of a table: its word, operands, options as a synopsis
// shows them, its usage and its runner. Dispatch, the words a mistyped one is matched
// against and the synopsis lines are made from the rows here; the rows themselves are in
// commands.cpp, and each runner is handed the table it was found in.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_to_run.h"

namespace app {

struct Command;
using CommandTable = std::span<const Command>;

struct Command {
  // What drives it: the copier at its menu (the menu run and the jobs), or the disks read
  // directly (the disk tools).
  enum class Family { kCopier, kDiskTool };

  std::string_view word;      // the first word of its command line; empty for the menu run
  std::string_view operands;  // "SRC DST", "IMAGE..."
  std::string_view options;   // its options as a synopsis shows them: "[options]", "[--json]"
  Family family;
  // Its usage text (--help), made from its table of options and the table's synopsis.
  std::string (*usage)(CommandTable table);
  // Reads its command line (args[0] is its word; for the menu run, the whole line) and runs
  // it: the exit status.
  int (*run)(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);
};

// The row of a command word, or null.
const Command* CommandNamed(CommandTable table, std::string_view word);
// The row that runs this command line: its first word's, else the one without a word.
const Command& CommandFor(CommandTable table, const std::vector<std::string>& args);
// Every command word in the table's order, for "did you mean".
std::vector<std::string> CommandWords(CommandTable table);

// "trackdup copy SRC DST | save SRC FILE.TD | ... | init   [options]": a line for each
// family and its options, the rows that share them joined, after `lead` (the first line)
// and `indent` (the others). `which` picks the rows (every one with a word when null).
std::string CommandSynopsis(CommandTable table, std::string_view lead, std::string_view indent,
                            bool (*which)(const Command&) = nullptr);

}  // namespace app
