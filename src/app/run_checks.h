// What every run does before its PC starts: help, version, and the checks of its files
// and memory; and how a command line is refused.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/program_to_run.h"
#include "app/options/output_files.h"
#include "app/options/run_options.h"

namespace app {

// The message on stderr; the status of a bad command line.
int Refuse(const ProgramToRun& program, const std::string& message);

// Help, version and the checks every run makes before it starts (`inputs` are the files it
// reads or keeps): the status to end with, or nothing to go on.
std::optional<int> BeforeStart(const LaunchRequest& request, const std::string& usage, std::vector<FileOfRun> inputs,
                               const ProgramToRun& program);

// The settings file the copier reads from its C: folder, under whatever case it has there.
FileOfRun SettingsFile(const std::string& folder);

}  // namespace app
