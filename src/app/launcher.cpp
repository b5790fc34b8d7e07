#include "app/launcher.h"

#include <malloc.h>

#include <iostream>

#include "app/commands.h"
#include "app/completion_words.h"
#include "app/options/nearest_word.h"
#include "app/run_checks.h"
#include "app/run_record.h"
#include "app/standard_streams.h"
#include "pc/host/printable.h"

namespace app {

namespace {

// A first word that is neither an option nor DOS-style (/r) can only be a command's.
bool IsMistypedCommand(const std::string& word) { return word.empty() || (word[0] != '-' && word[0] != '/'); }

std::string MistypedCommandMessage(const std::string& word, const std::string& name) {
  std::string list;
  const std::vector<std::string> words = CommandWords(Commands());
  for (size_t i = 0; i < words.size(); ++i) list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  std::string message = pc::Quoted(word) + " is no job; the jobs are " + list;
  if (auto nearest = NearestWord(word, words)) message += " (did you mean " + *nearest + "?)";
  return message + "; the program's own arguments go after --, as in " + name + " -- " + word;
}

int LaunchCommand(int argc, char** argv, const ProgramToRun& program) {
  BeginRunRecord(argc, argv, program.name, program.version);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == kCompletionWordsOption) {
    std::cout << CompletionWords(Commands());
    return 0;
  }
  const Command& command = CommandFor(Commands(), args);
  // A one-line command works on one disk, taking and freeing its tracks' memory a track at
  // a time: a heap grown 4 MB at a time and kept spares it a system call and fresh pages at
  // each step to and fro. The menu, copy after copy, is better off handing memory back.
  if (!command.word.empty()) mallopt(M_TOP_PAD, 4 << 20);
  if (command.word.empty() && !args.empty() && IsMistypedCommand(args[0]))
    return Refuse(program, MistypedCommandMessage(args[0], program.name));
  return command.run(args, program, Commands());
}

}  // namespace

int Launch(int argc, char** argv, const ProgramToRun& program) {
  HoldStandardDescriptors();
  return EndStandardStreams(LaunchCommand(argc, argv, program), program.name);
}

}  // namespace app
