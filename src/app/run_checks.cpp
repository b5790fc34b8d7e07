/*
 * Holds a run back until its command line has passed: help and version answer on standard output
 * and end it, then the free memory and the files are checked. A status from BeforeStart ends the
 * run, and only nullopt lets it go on.
 */
#include "app/run_checks.h"

#include <iostream>

#include "app/exit_status.h"
#include "app/jobs/config_file.h"
#include "pc/host/printable.h"

namespace app {

namespace {

// False, with the message, when the free memory cannot hold the program's start-up blocks.
bool RoomForProgram(uint32_t free_memory, const ProgramToRun& program) {
  const uint32_t least = pc::Heap::BytesFor(program.least_heap_blocks);
  if (free_memory >= least) return true;
  std::cerr << program.name << ": --free-memory: the program needs at least " << least << " bytes; got " << free_memory
            << "\n";
  return false;
}

}  // namespace

int Refuse(const ProgramToRun& program, const std::string& message) {
  std::cerr << program.name << ": " << pc::Printable(message) << "\n";
  return kExitBadArguments;
}

std::optional<int> BeforeStart(const LaunchRequest& request, const std::string& usage, std::vector<FileOfRun> inputs,
                               const ProgramToRun& program) {
  if (request.help) {
    std::cout << usage;
    return kExitOk;
  }
  if (request.version) {
    std::cout << program.name << " " << program.version << "\n";
    return kExitOk;
  }
  // RoomForProgram has already told its own message, so the status goes back directly; through
  // Refuse a second message would follow.
  if (!RoomForProgram(request.pc_options.free_memory, program)) return kExitBadArguments;
  std::string error;
  if (!OutputsStandApart(request, inputs, error)) return Refuse(program, error);
  return std::nullopt;
}

FileOfRun SettingsFile(const std::string& folder) {
  // With no such file in the folder yet, the path it would have under the default name is given.
  return {jobs::ExistingConfigFile(folder).value_or(folder + "/" + jobs::kConfigName), "the copier's settings file", true};
}

}  // namespace app
