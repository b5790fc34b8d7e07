/*
 * Reads a command line from left to right and lays out the usage text, both without knowing an
 * option by name. The caller's finder turns an option word into a parser that writes straight into
 * what the caller bound it to, and other words become operands. The first error ends the reading,
 * and what earlier words have set stays set.
 */
#include "app/options/option.h"

namespace app {

namespace {

constexpr size_t kUsageWidth = 96;
constexpr size_t kNameColumn = 16;  // where a help line's text starts

// A lone "-" is too short to be an option and so becomes an operand.
bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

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

bool ReadArguments(const std::vector<std::string>& args, const OptionFinder& find, std::vector<std::string>& operands,
                   std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      return true;
    }
    // Splitting at '=' is for two dashes: "--ems=64" gives "--ems" and "64", while "-x=1" is
    // looked up whole.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string word = arg.substr(0, equals);
    std::string refusal;
    std::optional<FoundOption> option = IsOptionWord(word) ? find(word, refusal) : std::nullopt;
    if (!option) {
      // A word of one dash that no table knows is the program's, as DOS switches are.
      if (!refusal.empty()) {
        error = refusal;
      } else if (word.rfind("--", 0) == 0) {
        error = "unknown option " + word + " (see --help)";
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
      // The next word is the value whatever it looks like, even "--"; moving i on keeps it from
      // being read again.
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
    // The 1 is the space between items: after a lead of 16 and a line of 70, an item of 9 ends at
    // 96 and stays, one of 10 wraps.
    if (!line.empty() && lead.size() + line.size() + 1 + item.size() > kUsageWidth) {
      text += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  return text + line + "\n";
}

std::string HelpLines(const std::vector<OptionWords>& options) {
  std::string text;
  for (const OptionWords& option : options) {
    if (option.help.empty()) continue;
    std::string name = "  ";
    if (!option.short_name.empty()) name.append(option.short_name).append(", ");
    name.append(option.name);
    // "  -h, --help" has 12 characters and gets 4 spaces; "  --dump-colours" already has 16 and
    // gets one, so its text starts a column late.
    name += name.size() < kNameColumn - 1 ? std::string(kNameColumn - name.size(), ' ') : std::string(" ");
    std::string_view help = option.help;
    for (size_t start = 0; start <= help.size();) {
      size_t end = help.find('\n', start);
      if (end == std::string_view::npos) end = help.size();
      text += (start == 0 ? name : std::string(kNameColumn, ' ')) + std::string(help.substr(start, end - start)) + "\n";
      start = end + 1;
    }
  }
  return text;
}

}  // namespace app
