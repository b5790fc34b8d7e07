// The options of a run: the PC's drives, folders, memory, screen, keys and clock, the dumps
// of the last screen and the report. Each is a row of kRunOptions.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/options/option.h"
#include "pc/emulated_pc.h"

namespace app {

struct LaunchRequest {
  pc::PcOptions pc_options;
  std::vector<std::string> program_args;  // the DOS command line
  std::string report_path;                // every disk request of the run as JSON; "-": stdout
  std::optional<std::string> script_path;  // read once every option is known
  bool clock_given = false;                // else a run without a screen takes a virtual clock
  bool help = false, version = false;
};


extern const std::span<const Option<LaunchRequest>> kRunOptions;

// Nothing and a message in *error for a bad option or a script that does not parse.
std::optional<LaunchRequest> ParseCommandLine(const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error);

// What follows from the options as a whole: without a screen nobody sees time pass, so
// unless --clock says otherwise, delays pass on a virtual clock set to the host's time.
void SettleDefaults(LaunchRequest& request);

// The usage text of a run, made from the table: its synopsis ends with `operands`, then
// the lines of the other commands.
std::string RunUsage(std::string_view operands, const std::string& other_commands);

}  // namespace app
