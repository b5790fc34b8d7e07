// The command's table of commands: each row is one way to run trackdup, the menu run (no
// word) or a job word such as copy or info. Dispatch, the list of words a mistyped one is
// matched against, the usages' synopsis lines and the man page's come from the rows; a new
// command is a row here and its own files.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/launcher.h"

namespace app {

struct Command {
  // What drives it: the copier at its menu (the menu run and the jobs), or the disks read
  // directly (the disk tools).
  enum class Family { kCopier, kDiskTool };

  std::string_view word;      // the first word of its command line; empty for the menu run
  std::string_view operands;  // "SRC DST", "IMAGE..."
  std::string_view options;   // its options as a synopsis shows them: "[options]", "[--json]"
  Family family;
  // Its usage text (--help), made from its table of options.
  std::string (*usage)();
  // Reads its command line (args[0] is its word; for the menu run, the whole line) and runs
  // it: the exit status.
  int (*run)(const std::vector<std::string>& args, const ProgramToRun& program);
};

// The menu run first, then the words in the order the usage tells them.
std::span<const Command> Commands();

// The row of a command word, or null.
const Command* CommandNamed(std::string_view word);
// The row that runs this command line: its first word's, else the menu run's.
const Command& CommandFor(const std::vector<std::string>& args);
// Every command word, for "did you mean".
std::vector<std::string> CommandWords();

// "trackdup copy SRC DST | save SRC FILE.TD | ... | init   [options]": a line for each
// family and its options, the rows that share them joined, after `lead` (the first line)
// and `indent` (the others). `which` picks the rows (all but the menu run when null).
std::string CommandSynopsis(std::string_view lead, std::string_view indent, bool (*which)(const Command&) = nullptr);

}  // namespace app
