// The words a shell completes on a command line, one kind a line: "commands copy save ...",
// "options WORD --opt ..." for each command (WORD "-" for the menu run), "types ..." and
// "forms ...". Taken from the program's own tables and usage texts, so that the completion
// script the package installs never falls behind them.
#pragma once
#include <string>

#include "app/command_table.h"

namespace app {

// What `trackdup --completion-words` prints, a word the completion script alone gives.
inline constexpr const char* kCompletionWordsOption = "--completion-words";

std::string CompletionWords(CommandTable table);

}  // namespace app
