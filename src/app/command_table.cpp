#include "app/command_table.h"

#include <algorithm>
#include <utility>

namespace app {

namespace {

std::string Spelled(const Command& command) {
  return std::string(command.word) + (command.operands.empty() ? "" : " ") + std::string(command.operands);
}

}  // namespace

const Command* CommandNamed(CommandTable table, std::string_view word) {
  for (const Command& command : table)
    if (!command.word.empty() && command.word == word) return &command;
  return nullptr;
}

const Command& CommandFor(CommandTable table, const std::vector<std::string>& args) {
  const Command* named = args.empty() ? nullptr : CommandNamed(table, args[0]);
  if (named) return *named;
  return *std::find_if(table.begin(), table.end(), [](const Command& command) { return command.word.empty(); });
}

std::vector<std::string> CommandWords(CommandTable table) {
  std::vector<std::string> words;
  for (const Command& command : table)
    if (!command.word.empty()) words.emplace_back(command.word);
  return words;
}

std::string CommandSynopsis(CommandTable table, std::string_view lead, std::string_view indent,
                            bool (*which)(const Command&)) {
  // The lines in the order of their first row: each a family and its options.
  std::vector<std::pair<const Command*, std::vector<const Command*>>> lines;
  for (const Command& command : table) {
    if (command.word.empty() || (which && !which(command))) continue;
    auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.first->family == command.family && l.first->options == command.options;
    });
    if (line == lines.end()) line = lines.insert(lines.end(), {&command, {}});
    line->second.push_back(&command);
  }
  std::string text;
  for (const auto& [first, rows] : lines) {
    text += std::string(text.empty() ? lead : indent) + "trackdup ";
    for (size_t i = 0; i < rows.size(); ++i) text += (i == 0 ? "" : " | ") + Spelled(*rows[i]);
    text += std::string(rows.size() > 1 ? "   " : " ") + std::string(first->options) + "\n";
  }
  return text;
}

}  // namespace app
