/*
 * Binds each command word to its operands, family, usage and runner in one constant table, and
 * hands that table out as a span. The row without a word is the menu run.
 */
#include "app/commands.h"

#include "app/disk_tools/compare_command.h"
#include "app/disk_tools/info_command.h"
#include "app/disk_tools/rescue_command.h"
#include "app/jobs/init_command.h"
#include "app/jobs/job_request.h"
#include "app/jobs/job_run.h"
#include "app/menu_run.h"

namespace app {

namespace {

using Family = Command::Family;

// A row's runner is a plain function pointer and cannot carry a job kind, so the kind is a
// template argument: Job<kCopy> and Job<kSave> are two functions with the runner's signature.
template <jobs::JobKind kind>
int Job(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table) {
  return jobs::LaunchJob(kind, args, program, table);
}

// Static storage keeps the span from Commands() valid for the whole run.
constexpr Command kCommands[] = {
    {"", "[--] [PROGRAM ARGS]", "", Family::kCopier, MenuRunUsage, RunAtMenu},
    {"copy", "SRC DST", "[options]", Family::kCopier, jobs::JobUsage, Job<jobs::JobKind::kCopy>},
    {"save", "SRC FILE.TD", "[options]", Family::kCopier, jobs::JobUsage, Job<jobs::JobKind::kSave>},
    {"restore", "FILE.TD DST", "[options]", Family::kCopier, jobs::JobUsage, Job<jobs::JobKind::kRestore>},
    {"info", "IMAGE...", "[--json]", Family::kDiskTool, disk_tools::InfoUsage, disk_tools::RunInfo},
    {"compare", "A B", "[--json]", Family::kDiskTool, disk_tools::CompareUsage, disk_tools::RunCompare},
    {"rescue", "SRC IMAGE", "[options]", Family::kDiskTool, disk_tools::RescueUsage, disk_tools::RunRescueCommand},
    {"init", "", "[options]", Family::kCopier, jobs::InitUsage, jobs::RunInit},
};

}  // namespace

CommandTable Commands() { return kCommands; }

}  // namespace app
