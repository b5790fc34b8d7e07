// `trackdup info IMAGE... [--json]`: what is in each image, without a PC or the copier.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/disk_tools/image_summary.h"

namespace app::disk_tools {

// args[0] is "info". The exit status: 0 when every image was read, 2 when one could not be
// (the others are still shown) or the command line is wrong.
int RunInfo(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table);

std::string InfoUsage(CommandTable table);

// The summary of the image file at `path`, or nothing and why, as info reads it.
std::optional<ImageSummary> SummariseImageFile(const std::string& path, std::string& error);

}  // namespace app::disk_tools
