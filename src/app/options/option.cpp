/*
 * Turns a command line into calls of the options' parsers, and the option rows into usage text.
 * ReadArguments walks the words once, asks the caller's finder about each option word and falls
 * back on LongNameOf when a word of two dashes is not found. The first wrong word ends the
 * reading, and what earlier options set stays set. SynopsisLines and HelpLines lay the same rows
 * out for people, the latter through FlowedLines, and both break lines at kUsageWidth.
 */
#include "app/options/option.h"

#include "app/options/nearest_word.h"

namespace app {

namespace {

constexpr size_t kUsageWidth = 80;  // a terminal's width, as every tool's help keeps
constexpr size_t kNameColumn = 16;  // where a help line's text starts

// A lone "-" is no option word, so it ends up among the operands.
bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The long name a shortened word stands for, as getopt_long takes one; nothing and why when
// no name or more than one begins with it.
std::optional<std::string> LongNameOf(const std::string& word, const std::vector<std::string>& names,
                                      std::string& error) {
  // ReadArguments tries the exact name first, so a name that also begins a longer one, as --ems
  // begins --ems-frame, is not refused here as ambiguous.
  std::vector<std::string> begun;
  for (const std::string& name : names)
    if (name.starts_with(word)) begun.push_back(name);
  if (begun.size() == 1) return begun.front();
  if (begun.empty()) {
    const std::optional<std::string> nearest = NearestWord(word, names);
    error = "unknown option " + word + (nearest ? " (did you mean " + *nearest + "?)" : " (see --help)");
    return std::nullopt;
  }
  error = word + " is short for more than one option:";
  // With the run's options, "--dump" gives "--dump is short for more than one option:
  // --dump-screen or --dump-colours".
  for (size_t i = 0; i < begun.size(); ++i) error += (i == 0 ? " " : i + 1 == begun.size() ? " or " : ", ") + begun[i];
  return std::nullopt;
}

std::string SynopsisItem(const OptionWords& option) {
  std::string item = "[";
  if (!option.short_name.empty()) item.append(option.short_name).append("|");
  item.append(option.name);
  if (!option.value.empty()) item.append(" ").append(option.value);
  item += "]";
  if (option.repeats) item += "...";
  return item;
}

}  // namespace

bool ReadArguments(const std::vector<std::string>& args, const OptionFinder& find,
                   const std::vector<std::string>& long_names, std::vector<std::string>& operands, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      return true;
    }
    // Only a word of two dashes is split, and at its first '=': "--mount=D=dir" gives "--mount"
    // and "D=dir". Without one, `equals` is npos and substr takes the whole word.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    std::string word = arg.substr(0, equals);
    std::string refusal;
    std::optional<FoundOption> option = IsOptionWord(word) ? find(word, refusal) : std::nullopt;
    // A refusal means that the finder knows the word, so its reason stands and no longer name is
    // looked for.
    if (!option && refusal.empty() && word.starts_with("--")) {
      std::optional<std::string> name = LongNameOf(word, long_names, error);
      if (!name) return false;
      word = *name;
      option = find(word, refusal);
    }
    if (!option) {
      // A word of one dash that no table knows is the program's, as DOS switches are.
      if (!refusal.empty()) {
        error = refusal;
      } else {
        operands.push_back(arg);
        continue;
      }
      return false;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!option->takes_value) {
        error = word + " takes no value";
        return false;
      }
      value = arg.substr(equals + 1);
    } else if (option->takes_value) {
      if (i + 1 >= args.size()) {
        error = word + " needs a value";
        return false;
      }
      // The next word is the value whatever it looks like, even with dashes in front; stepping `i`
      // keeps it from being read again as an option.
      value = args[++i];
    }
    std::string why;
    if (!option->parse(value, why)) {
      error = std::string(option->name) + ": " + why;
      return false;
    }
  }
  return true;
}

std::string SynopsisLines(std::string_view lead, const std::vector<OptionWords>& options, std::string_view tail) {
  std::string text(lead), line;
  const std::string indent(lead.size(), ' ');
  std::vector<std::string> items;
  for (const OptionWords& option : options) items.push_back(SynopsisItem(option));
  if (!tail.empty()) items.emplace_back(tail);
  for (const std::string& item : items) {
    // The indent is as wide as the lead, so the lead counts on every line. After "usage: trackdup
    // ", 16 wide, a line of 50 still takes an item of 13 (16 + 50 + 1 + 13 = 80) but not one of
    // 14. Items are not split.
    if (!line.empty() && lead.size() + line.size() + 1 + item.size() > kUsageWidth) {
      text += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  return text + line + "\n";
}

std::string FlowedLines(std::string first, std::string_view text, size_t indent) {
  std::string lines, line = std::move(first);
  const size_t lead = line.size();
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // True while the line holds just its lead or indent: the word then follows without a space,
    // and one too wide for any line is still placed.
    const bool line_empty = line.size() == (lines.empty() ? lead : indent);
    if (!line_empty && line.size() + 1 + word.size() > kUsageWidth) {
      lines += line + "\n";
      line = std::string(indent, ' ');
    } else if (!line_empty) {
      line += ' ';
    }
    line += word;
  }
  return lines + line + "\n";
}

std::string HelpLines(const std::vector<OptionWords>& options) {
  std::string text;
  for (const OptionWords& option : options) {
    if (option.help.empty()) continue;
    std::string name = "  ";
    if (!option.short_name.empty()) name.append(option.short_name).append(", ");
    name.append(option.name);
    // "  --drive-a" has 11 characters and gets 5 spaces; "  --dump-colours" has 16, so one space
    // follows and its text starts a column further right than the rest.
    name += name.size() < kNameColumn - 1 ? std::string(kNameColumn - name.size(), ' ') : std::string(" ");
    text += FlowedLines(std::move(name), option.help, kNameColumn);
  }
  return text;
}

}  // namespace app
