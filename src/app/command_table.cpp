/*
 * Finds rows of a command table by their word and builds the usage text from the same rows. A row
 * with an empty word is the fallback: lookup by name and the listings pass over it, and CommandFor
 * returns it when the first argument names no command.
 */
#include "app/command_table.h"

#include <algorithm>
#include <utility>

namespace app {

namespace {

constexpr size_t kSynopsisWidth = 80;

std::string Spelled(const Command& command) {
  return std::string(command.word) + (command.operands.empty() ? "" : " ") + std::string(command.operands);
}

}  // namespace

const Command* CommandNamed(CommandTable table, std::string_view word) {
  // An empty argument must not match the fallback row here, so callers can tell "no command" by
  // the null.
  for (const Command& command : table)
    if (!command.word.empty() && command.word == word) return &command;
  return nullptr;
}

// The table must hold a row with an empty word, since the search result is dereferenced unchecked.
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
    // The search covers every line so far, so rows that share a line need not be adjacent in the
    // table.
    auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.first->family == command.family && l.first->options == command.options;
    });
    if (line == lines.end()) line = lines.insert(lines.end(), {&command, {}});
    line->second.push_back(&command);
  }
  std::string text;
  for (const auto& [first, rows] : lines) {
    std::string line = std::string(text.empty() ? lead : indent) + "trackdup ";
    // Too long for the usage's width, it goes on under its first word.
    const std::string under(line.size(), ' ');
    // The gap is dropped at a wrap and before the first item. An item is never split, so one too
    // long for the width overruns it.
    const auto put = [&](std::string_view gap, const std::string& item) {
      if (line.size() > under.size() && line.size() + gap.size() + item.size() > kSynopsisWidth) {
        text += line + "\n";
        line = under;
      } else if (line.size() > under.size()) {
        line += gap;
      }
      line += item;
    };
    // The bar belongs to the item, so a wrapped line starts with it.
    for (size_t i = 0; i < rows.size(); ++i) put(" ", (i == 0 ? "" : "| ") + Spelled(*rows[i]));
    put(rows.size() > 1 ? "   " : " ", std::string(first->options));
    text += line + "\n";
  }
  return text;
}

}  // namespace app
