// `trackdup info IMAGE... [--json]`: what is in each image, without a PC or the copier.
#pragma once
#include <string>
#include <vector>

namespace app::disk_tools {

// args[0] is "info". The exit status: 0 when every image was read, 2 when one could not be
// (the others are still shown) or the command line is wrong.
int RunInfo(const std::vector<std::string>& args, const std::string& program_name);

std::string InfoUsage();

}  // namespace app::disk_tools
