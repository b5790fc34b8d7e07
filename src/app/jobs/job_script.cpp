#include "app/jobs/job_script.h"

#include "shell/copier_contract.h"

namespace app::jobs {

namespace {

using namespace copier_contract;

pc::ScriptStep Expect(std::string_view text) {
  pc::ScriptStep step;
  step.kind = pc::ScriptStep::Kind::kExpect;
  step.text = std::string(text);
  return step;
}

pc::ScriptStep Key(const char* name) {
  pc::ScriptStep step;
  step.kind = pc::ScriptStep::Kind::kKey;
  step.key = *pc::KeyForName(name);
  return step;
}

}  // namespace

std::vector<pc::ScriptStep> JobScript(JobKind kind) {
  // Copy is the menu's first command; the copy's first prompt depends on where its source is.
  std::vector<pc::ScriptStep> steps = {Expect(kMenuAtCopy), Key("enter")};
  if (kind == JobKind::kRestore) {
    steps.push_back(Expect(kInsertTarget));
  } else {
    steps.push_back(Expect(kInsertSource));
  }
  steps.push_back(Key("enter"));
  if (kind == JobKind::kCopy) {
    steps.push_back(Expect(kInsertTarget));
    steps.push_back(Key("enter"));
  }
  // Back at the menu when the copy is over; then leave as a person does, Esc twice.
  for (pc::ScriptStep step : {Expect(kMenuAtCopy), Key("esc"), Expect(kLeavePrompt),
                          Key("esc")}) {
    steps.push_back(step);
  }
  for (size_t i = 0; i < steps.size(); ++i) steps[i].line = static_cast<int>(i + 1);
  return steps;
}

}  // namespace app::jobs
