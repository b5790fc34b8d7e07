/*
 * Turns the script's text into a list of steps, one line at a time. Each trimmed line is split
 * into a command word and the rest, which the command's own parser reads into the step or refuses
 * with a reason. ParseLine puts the line number and the command before that reason, and the first
 * error ends the whole parse without any steps. Comments are left to those parsers, because a #
 * inside quotes is part of the text.
 */
#include "pc_common/script.h"

#include <cctype>

namespace pc {

namespace {

std::string Trim(const std::string& s) {
  // The \r is trimmed too, so that lines ending in CR LF parse like the others.
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// A double-quoted text; \" is a quote and \\ a backslash, any other backslash stands for
// itself, so DOS paths are written as they are typed. The rest of the line may hold only a comment.
bool ParseQuoted(const std::string& rest, std::string& out, std::string& why) {
  if (rest.empty() || rest[0] != '"') {
    why = "expected a text in double quotes";
    return false;
  }
  out.clear();
  size_t i = 1;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    // Steps over the backslash so that the escaped character is added as text and an escaped quote
    // does not end the loop. "a\"b" gives a"b and "C:\DOS" keeps its backslash, but a backslash
    // just before the closing quote must be doubled.
    if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) ++i;
    out += rest[i];
  }
  if (i >= rest.size()) {
    why = "the text has no closing quote";
    return false;
  }
  std::string after = Trim(rest.substr(i + 1));
  if (!after.empty() && after[0] != '#') {
    why = "unexpected \"" + after + "\" after the text";
    return false;
  }
  return true;
}

std::string StripComment(const std::string& s) {
  // Unlike in a quoted text, any # starts the comment here, so neither a key's name nor a disk's
  // path can contain one.
  size_t hash = s.find('#');
  return Trim(hash == std::string::npos ? s : s.substr(0, hash));
}

// Each command's words after its name into `step`; false with the reason in `why`.
bool ParseText(const std::string& command, const std::string& rest, ScriptStep& step, std::string& why) {
  step.kind = command == "expect" ? ScriptStep::Kind::kExpect : ScriptStep::Kind::kType;
  if (!ParseQuoted(rest, step.text, why)) return false;
  // Every row contains the empty text, so expecting it would test nothing. Typing an empty text is
  // allowed.
  if (step.kind == ScriptStep::Kind::kExpect && step.text.empty()) {
    why = "the text is empty";
    return false;
  }
  return true;
}

// The step's kind is already kKey by default, so only ctrl-break sets it. Names ignore case but a
// single character keeps it: F1 and f1 are the same key, A and a are not.
bool ParseKey(const std::string& rest, ScriptStep& step, std::string& why) {
  std::string name = StripComment(rest);
  if (name == "ctrl-break") {
    step.kind = ScriptStep::Kind::kCtrlBreak;
  } else if (auto named = KeyForName(name)) {
    step.key = *named;
  } else if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
    step.key = KeyForCharacter(static_cast<uint8_t>(name[0]));
  } else {
    why = "unknown key \"" + name + "\"";
    return false;
  }
  return true;
}

bool ParseDisk(const std::string& rest, ScriptStep& step, std::string& why) {
  step.kind = ScriptStep::Kind::kDisk;
  std::string args = StripComment(rest);
  // Without a gap, substr takes the whole string as the drive and the path stays empty, which is
  // refused below. The path is everything after the gap, so it may contain spaces.
  size_t gap = args.find_first_of(" \t");
  std::string drive = args.substr(0, gap);
  std::string path = gap == std::string::npos ? "" : Trim(args.substr(gap));
  if (drive == "A:" || drive == "a:") {
    step.drive = 0;
  } else if (drive == "B:" || drive == "b:") {
    step.drive = 1;
  } else {
    why = "expected A: or B:, got \"" + drive + "\"";
    return false;
  }
  if (path.empty()) {
    why = "expected a disk or none";
    return false;
  }
  step.text = path == "none" ? "" : path;
  return true;
}

// One line that is not blank or a comment; false with the message in *error.
bool ParseLine(const std::string& line, int line_number, ScriptStep& step, std::string* error) {
  size_t space = line.find_first_of(" \t");
  std::string command = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
  step.line = line_number;
  std::string why;
  bool parsed = false;
  if (command == "expect" || command == "type") {
    parsed = ParseText(command, rest, step, why);
  } else if (command == "key") {
    parsed = ParseKey(rest, step, why);
  } else if (command == "disk") {
    parsed = ParseDisk(rest, step, why);
  } else {
    *error = "line " + std::to_string(line_number) + ": unknown command \"" + command + "\"";
    return false;
  }
  if (!parsed) *error = "line " + std::to_string(line_number) + ": " + command + ": " + why;
  return parsed;
}

}  // namespace

std::optional<std::vector<ScriptStep>> ParseScript(const std::string& text, std::string* error) {
  std::vector<ScriptStep> steps;
  int line_number = 0;
  // Lines split by hand: the real-mode build has no streams.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    // Counted before blank lines and comments are skipped, so that messages and steps carry the
    // line's number in the script.
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    // A new step for each line, so that no field is left over from the line before.
    ScriptStep step;
    if (!ParseLine(line, line_number, step, error)) return std::nullopt;
    steps.push_back(step);
  }
  return steps;
}

}  // namespace pc
