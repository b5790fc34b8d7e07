#include "app/commands.h"

#include <algorithm>
#include <utility>

#include "app/disk_tools/info_command.h"
#include "app/jobs/init_command.h"
#include "app/jobs/job_request.h"
#include "app/jobs/job_run.h"
#include "app/menu_run.h"

namespace app {

namespace {

using Family = Command::Family;

template <jobs::JobKind kind>
int Job(const std::vector<std::string>& args, const ProgramToRun& program) {
  return jobs::LaunchJob(kind, args, program);
}
int RunInit(const std::vector<std::string>& args, const ProgramToRun& program) {
  return jobs::RunInit(args, program.name);
}
int RunInfo(const std::vector<std::string>& args, const ProgramToRun& program) {
  return disk_tools::RunInfo(args, program.name);
}

constexpr Command kCommands[] = {
    {"", "[--] [PROGRAM ARGS]", "", Family::kCopier, MenuRunUsage, RunAtMenu},
    {"copy", "SRC DST", "[options]", Family::kCopier, jobs::JobUsage, Job<jobs::JobKind::kCopy>},
    {"save", "SRC FILE.TD", "[options]", Family::kCopier, jobs::JobUsage, Job<jobs::JobKind::kSave>},
    {"restore", "FILE.TD DST", "[options]", Family::kCopier, jobs::JobUsage, Job<jobs::JobKind::kRestore>},
    {"info", "IMAGE...", "[--json]", Family::kDiskTool, disk_tools::InfoUsage, RunInfo},
    {"init", "", "[options]", Family::kCopier, jobs::InitUsage, RunInit},
};

std::string Spelled(const Command& command) {
  return std::string(command.word) + (command.operands.empty() ? "" : " ") + std::string(command.operands);
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

const Command* CommandNamed(std::string_view word) {
  for (const Command& command : kCommands)
    if (!command.word.empty() && command.word == word) return &command;
  return nullptr;
}

const Command& CommandFor(const std::vector<std::string>& args) {
  const Command* named = args.empty() ? nullptr : CommandNamed(args[0]);
  return named ? *named : kCommands[0];
}

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (const Command& command : kCommands)
    if (!command.word.empty()) words.emplace_back(command.word);
  return words;
}

std::string CommandSynopsis(std::string_view lead, std::string_view indent, bool (*which)(const Command&)) {
  // The lines in the order of their first row: each a family and its options.
  std::vector<std::pair<const Command*, std::vector<const Command*>>> lines;
  for (const Command& command : kCommands) {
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
