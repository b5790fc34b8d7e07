#include "app/completion_words.h"

#include <regex>
#include <set>
#include <vector>

#include "app/jobs/config_file.h"
#include "pc/disk/image_forms.h"

namespace app {

namespace {

// The long options a usage names in the two shapes its tables are written in: a synopsis
// item "[--name VALUE]" or "[-h|--help]", and a help line "  --name  text" or "  -q, --quiet";
// but those of the other commands' lines ("trackdup info IMAGE... [--json]").
std::vector<std::string> OptionsOfUsage(std::string usage) {
  static const std::regex kOtherCommand(R"([^\n]*trackdup [a-z][^\n]*)");
  static const std::regex kItem(R"(\[(?:-[A-Za-z]\|)?(--[a-z0-9-]+))");
  static const std::regex kHelpLine(R"((?:^|\n)  (?:-[A-Za-z], )?(--[a-z0-9-]+))");
  usage = std::regex_replace(usage, kOtherCommand, "");
  std::vector<std::string> options;
  std::set<std::string> seen;
  for (const std::regex* shape : {&kItem, &kHelpLine})
    for (std::sregex_iterator it(usage.begin(), usage.end(), *shape), end; it != end; ++it)
      if (seen.insert((*it)[1]).second) options.push_back((*it)[1]);
  return options;
}

// "imd, raw, edsk or qrst" as its words.
std::vector<std::string> WordsOfList(const std::string& list) {
  static const std::regex kWord(R"([^ ,]+)");
  std::vector<std::string> words;
  for (std::sregex_iterator it(list.begin(), list.end(), kWord), end; it != end; ++it)
    if (it->str() != "or") words.push_back(it->str());
  return words;
}

std::string Line(const std::string& kind, const std::vector<std::string>& words) {
  std::string line = kind;
  for (const std::string& word : words) line += " " + word;
  return line + "\n";
}

}  // namespace

std::string CompletionWords(CommandTable table) {
  std::string text = Line("commands", CommandWords(table));
  for (const Command& command : table)
    text += Line("options " + (command.word.empty() ? std::string("-") : std::string(command.word)),
                 OptionsOfUsage(command.usage(table)));
  text += Line("types", {std::begin(jobs::kSourceTypes), std::end(jobs::kSourceTypes)});
  return text + Line("forms", WordsOfList(pc::NewDiskFormsText()));
}

}  // namespace app
