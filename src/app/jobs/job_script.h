// The keys a person presses at the copier's menu to run one copy and leave: the job's
// script, each key waiting for the screen that asks for it.
#pragma once
#include <vector>

#include "app/jobs/job_request.h"
#include "pc_common/script.h"

namespace app::jobs {

std::vector<pc::ScriptStep> JobScript(JobKind kind);

}  // namespace app::jobs
