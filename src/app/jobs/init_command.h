// `trackdup init`: a TRDUP.CFG in the current folder, over one only when asked, with the
// copier's defaults or the settings its options give; and the hint that points a newcomer
// to it.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/jobs/config_file.h"
#include "app/options/option.h"

namespace app::jobs {

struct InitRequest {
  CopierSettings settings;
  bool changed = false;  // an option set something
  bool replace = false;  // over a settings file that is here
  bool help = false;
};

extern const std::span<const Option<InitRequest>> kInitOptions;

// args[0] is "init". 0 when the file was made or help was asked for, 2 for a bad option or
// when a file is there already or cannot be made.
int RunInit(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);

std::string InitUsage(CommandTable table);

// After a run: the hint for a program that stopped at once because it found no settings
// file, or nothing.
std::optional<std::string> HintAfterRun(const std::string& screen_text, const std::string& program_name);

}  // namespace app::jobs
