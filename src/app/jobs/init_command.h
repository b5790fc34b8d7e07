// `trackdup init`: the copier's default TRDUP.CFG in the current folder, never over one;
// and the hint that points a newcomer to it.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace app::jobs {

// args[0] is "init". 0 when the file was made, 2 when one is there already or it cannot be.
int RunInit(const std::vector<std::string>& args, const std::string& program_name);

// After a run: the hint for a program that stopped at once because it found no settings
// file, or nothing.
std::optional<std::string> HintAfterRun(const std::string& screen_text, const std::string& program_name);

}  // namespace app::jobs
