// The command line of a job: `copy SRC DST`, `save SRC FILE.TD`, `restore FILE.TD DST`,
// with the job's own options (kJobOptions) and those of a run that a job takes too.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/options/run_options.h"

namespace app::jobs {

enum class JobKind { kCopy, kSave, kRestore };

struct CylinderRange {
  int first = 0, last = 79;
};

struct JobRequest {
  JobKind kind = JobKind::kCopy;
  std::string word;  // its word on the command line: "copy"
  std::string source, target;  // host paths: a disk, or the image file for save and restore
  // What SRC and DST give after their paths, as a drive's DISK does (",format=" goes to format).
  pc::DiskSpec::Kind source_kind = pc::DiskSpec::Kind::kFromDisk, target_kind = pc::DiskSpec::Kind::kFromDisk;
  bool target_read_only = false;
  std::string source_faults, target_faults;  // their faults= lists; empty: none
  std::string type = "Auto";   // the source type: "360K", "720K", "1.2M", "1.4M" or "Auto"
  bool verify = false;
  std::string sides = "Double";  // "Double", "Side 0" or "Side 1"
  std::optional<CylinderRange> range;
  std::string format;  // the form of a new DST (raw, imd or a LibDsk form); empty: its extension's
  bool type_given = false, sides_given = false;  // on the command line, even as the default
  bool quiet = false;  // no progress line and no summary: the exit status and errors only
  LaunchRequest pc;  // the PC's own options, the report among them
};

extern const std::span<const Option<JobRequest>> kJobOptions;

// args[0] is the job's word, `operands` what follows it in its row of the command table.
// Nothing and a message in *error for a bad command line; a request with pc.help set when
// help was asked for.
std::optional<JobRequest> ParseJobCommandLine(JobKind kind, std::string_view operands,
                                              const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error);

// The usage text of the jobs, made from the tables of commands and options.
std::string JobUsage(CommandTable table);

}  // namespace app::jobs
