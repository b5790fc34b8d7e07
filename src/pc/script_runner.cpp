#include "pc/script_runner.h"

#include <optional>

namespace pc {

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, const Video& screen, Keyboard& keyboard,
                           DisketteDrives& drives, ScriptHooks hooks)
    : steps_(std::move(steps)), screen_(screen), keyboard_(keyboard), drives_(drives), hooks_(std::move(hooks)) {}

bool ScriptRunner::OnScreen(const std::string& text) const {
  for (int row = 1; row <= Video::kRows; ++row) {
    if (screen_.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void ScriptRunner::Fail(const ScriptStep& step, const std::string& why) const {
  throw ScriptFailed{"line " + std::to_string(step.line) + ": " + why};
}

void ScriptRunner::Feed() {
  while (next_ < steps_.size()) {
    const ScriptStep& step = steps_[next_];
    if (step.kind == ScriptStep::Kind::kExpect) {
      if (!OnScreen(step.text)) break;
      if (hooks_.expect_held) hooks_.expect_held();
    } else if (step.kind == ScriptStep::Kind::kKey) {
      keyboard_.Push(step.key);
    } else if (step.kind == ScriptStep::Kind::kType) {
      for (char c : step.text) keyboard_.Push(KeyForCharacter(static_cast<uint8_t>(c)));
    } else if (step.kind == ScriptStep::Kind::kCtrlBreak) {
      ++next_;
      keyboard_.CtrlBreak();
      continue;
    } else if (step.kind == ScriptStep::Kind::kDisk) {
      std::optional<DiskSpec> disk;
      std::string error;
      if (!step.text.empty()) {
        disk = ParseDiskSpec(step.text, &error);
        if (!disk) Fail(step, error);
      }
      if (!drives_.Insert(step.drive, disk, &error)) Fail(step, error);
    }
    ++next_;
  }
}

bool ScriptRunner::AnswerWait() {
  if (!hooks_.answer_unscripted_wait) return false;
  std::optional<BiosKey> key = hooks_.answer_unscripted_wait();
  if (!key) return false;
  keyboard_.Push(*key);
  return true;
}

std::string ScriptRunner::WhyStuck() const {
  if (ended()) return "the program waits for a key and the script has ended";
  const ScriptStep& step = steps_[next_];
  return "line " + std::to_string(step.line) + ": still waiting for \"" + step.text +
         "\" while the program waits for a key";
}

}  // namespace pc
