// The keys a person presses at the copier's menu to run one copy and leave: the job's
// script, each key waiting for the screen that asks for it.
#pragma once
#include <vector>

#include "app/jobs/job_request.h"
#include "pc_common/script.h"

namespace app::jobs {

// The menu's help text for Copy: on screen exactly when the copier waits at its menu.
inline constexpr const char* kMenuAtCopy = "Start copy";
// The question Esc at the menu asks; Esc again leaves to DOS.
inline constexpr const char* kLeavePrompt = "Press <Esc> to DOS , <Enter> to menu.";

std::vector<pc::ScriptStep> JobScript(JobKind kind);

}  // namespace app::jobs
