// One option of a command line as a table row: its name, the syntax of its value, its help
// and its parser. The reading of a command line and its usage text are made from the rows.
#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// `Into` is what the option sets: the request of a run, or of a job.
template <typename Into>
struct Option {
  std::string_view name;             // "--drive-a"
  std::string_view short_name = {};  // "-h"
  std::string_view value = {};       // "DISK"; empty for a switch
  bool repeats = false;              // given once for each of several values
  bool set_by_job = false;           // a job gives it itself: refused on a job's command line
  std::string_view help = {};        // the usage text's lines, '\n' between them
  // False with the reason, which the reader prefixes with the option's name.
  bool (*parse)(const std::string& value, Into& into, std::string& why) = nullptr;
};

// An option word found in a table, its parser bound to what it sets.
struct FoundOption {
  std::string_view name;
  bool takes_value = false;
  std::function<bool(const std::string& value, std::string& why)> parse;
};

// The option a word names, or nothing: with `refusal` empty for a word no table knows, set
// for one that is known but not taken here.
using OptionFinder = std::function<std::optional<FoundOption>(std::string_view word, std::string& refusal)>;

template <typename Into>
const Option<Into>* FindOption(std::span<const Option<Into>> table, std::string_view word) {
  for (const Option<Into>& option : table)
    if (word == option.name || (!option.short_name.empty() && word == option.short_name)) return &option;
  return nullptr;
}

template <typename Into>
FoundOption Bind(const Option<Into>& option, Into& into) {
  return {option.name, !option.value.empty(),
          [&option, &into](const std::string& value, std::string& why) { return option.parse(value, into, why); }};
}

// Reads `args`: each option (--NAME VALUE, --NAME=VALUE, a switch, a short name) through
// `find`, each other word into `operands` in order; after "--" every word is an operand.
// A long option may be shortened to a prefix that only one of `long_names` begins with.
// False with the message in `error` at the first word that is wrong.
bool ReadArguments(const std::vector<std::string>& args, const OptionFinder& find,
                   const std::vector<std::string>& long_names, std::vector<std::string>& operands, std::string& error);

template <typename Into>
std::vector<std::string> LongNamesOf(std::span<const Option<Into>> table) {
  std::vector<std::string> names;
  for (const Option<Into>& option : table) names.emplace_back(option.name);
  return names;
}

// A command's own words after its word (args[0]): its options, found in `table`, set in
// `into`; the rest into `operands`. False with the message in `error` when one is wrong.
template <typename Into>
bool ReadCommandArguments(std::span<const Option<Into>> table, const std::vector<std::string>& args, Into& into,
                          std::vector<std::string>& operands, std::string& error) {
  OptionFinder find = [&](std::string_view word, std::string&) -> std::optional<FoundOption> {
    if (const Option<Into>* option = FindOption(table, word)) return Bind(*option, into);
    return std::nullopt;
  };
  return ReadArguments({args.begin() + 1, args.end()}, find, LongNamesOf(table), operands, error);
}

// The usage text's pieces: "[--drive-a DISK]..." items wrapped after `lead` (continuation
// lines indented as deep) and ended by `tail`, and the help of each option, its name in a
// column.
struct OptionWords {
  std::string_view name, short_name, value, help;
  bool repeats = false;
};
std::string SynopsisLines(std::string_view lead, const std::vector<OptionWords>& options, std::string_view tail);
std::string HelpLines(const std::vector<OptionWords>& options);
// The words of `text` flowed into lines of the usage's width (80): the first line begins
// with `first`, each other with `indent` spaces.
std::string FlowedLines(std::string first, std::string_view text, size_t indent = 0);

template <typename Into>
std::vector<OptionWords> WordsOf(std::span<const Option<Into>> table, bool for_a_job = false) {
  std::vector<OptionWords> words;
  for (const Option<Into>& option : table)
    if (!(for_a_job && option.set_by_job))
      words.push_back({option.name, option.short_name, option.value, option.help, option.repeats});
  return words;
}

}  // namespace app
