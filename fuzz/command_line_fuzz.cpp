// Any bytes as the PC's command line and a script: the parser must neither fail nor give a
// message without a reason, and the message must show nothing a terminal would obey.
// The input is the arguments, split at 00h bytes, then (after the first 01h) a script's text.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_folder.h"
#include "app/commands.h"
#include "app/jobs/job_request.h"
#include "app/options/run_options.h"
#include "pc/host/printable.h"

namespace {

// The current folder is a private one while the parser runs, so every name the input gives
// lies inside it; the fuzzer's own (its corpus) comes back afterwards.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// The jobs whose command line is a run's options and the job's own.
std::optional<app::jobs::JobKind> JobKindOf(std::string_view word) {
  using app::jobs::JobKind;
  for (const auto& [name, kind] : {std::pair{"copy", JobKind::kCopy}, std::pair{"save", JobKind::kSave},
                                   std::pair{"restore", JobKind::kRestore}})
    if (word == name) return kind;
  return std::nullopt;
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "%s: %s\n", what, pc::Printable(detail).c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = FuzzFolder("trackdup-fuzz-cli-");
  InFolder in_folder(folder);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t script_start = input.find('\x01');
  const std::string line = input.substr(0, script_start);
  std::vector<std::string> args;
  for (size_t start = 0;;) {
    const size_t end = line.find('\0', start);
    args.push_back(line.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A path could name a device the parser opens to check it; names stay in the folder.
  for (const std::string& arg : args)
    if (arg.find('/') != std::string::npos) return 0;
  if (script_start != std::string::npos) {
    std::ofstream("script.txt", std::ios::binary | std::ios::trunc) << input.substr(script_start + 1);
    args.insert(args.end(), {"--script", "script.txt"});
  }

  std::string error;
  // A job's command line goes through the same loop, with the job's own options first.
  std::optional<app::LaunchRequest> request;
  const app::Command* command = args.empty() ? nullptr : app::CommandNamed(app::Commands(), args[0]);
  if (auto kind = command ? JobKindOf(command->word) : std::nullopt) {
    auto job = app::jobs::ParseJobCommandLine(*kind, command->operands, args, false, &error);
    if (job) request = std::move(job->pc);
  } else if (command) {
    return 0;  // init and info read their own options, no run's
  } else {
    request = app::ParseCommandLine(args, false, &error);
  }
  if (!request) {
    if (error.empty()) Fail("refused without a reason", input);
    const std::string shown = pc::Printable(error);
    if (pc::Printable(shown) != shown) Fail("the message still holds bytes to escape", shown);
    return 0;
  }
  if (request->pc_options.script) {
    int line = 0;
    for (const pc::ScriptStep& step : *request->pc_options.script) {
      if (step.line <= line) Fail("steps out of line order", input);
      line = step.line;
      if (step.kind == pc::ScriptStep::Kind::kExpect && step.text.empty()) Fail("an empty expect", input);
    }
  }
  return 0;
}
