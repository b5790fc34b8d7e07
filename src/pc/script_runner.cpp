/*
 * Plays script steps into the PC's keyboard and drives, paced by what the screen shows. Feed works
 * on from next_ and stops at the first expect whose text is not there; the following call tries
 * that same step again, so progress depends on Feed being called repeatedly. When a wait is still
 * unanswered, AnswerWait can get a key from the caller's hook, and WhyStuck words the failure.
 */
#include "pc/script_runner.h"

#include <cstring>
#include <optional>

#include "pc_common/cp437.h"

namespace pc {

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, const Video& screen, Keyboard& keyboard,
                           DisketteDrives& drives, ScriptHooks hooks)
    : steps_(std::move(steps)), screen_(screen), keyboard_(keyboard), drives_(drives), hooks_(std::move(hooks)) {
  // Runs parallel to steps_, so ExpectHolds can use one index for both. An expect whose text does
  // not convert gets nullopt as well, and then never holds.
  for (const ScriptStep& step : steps_)
    expected_.push_back(step.kind == ScriptStep::Kind::kExpect ? Utf8ToCp437(step.text) : std::nullopt);
}

bool ScriptRunner::ExpectHolds(size_t index) {
  const bool failed_before = index == failed_step_;
  if (failed_before && screen_.changes() == failed_changes_) return false;
  constexpr size_t kRowBytes = Video::kColumns * 2;
  const uint8_t* cells = screen_.cells();
  for (int row = 1; expected_[index] && row <= Video::kRows; ++row) {
    // Rows count from 1 and a cell takes two bytes, so row 3 starts at 2 * kRowBytes.
    const size_t offset = static_cast<size_t>(row - 1) * kRowBytes;
    // A row as it was when the text was last looked for cannot show it now.
    if (failed_before && std::memcmp(cells + offset, failed_cells_.data() + offset, kRowBytes) == 0) continue;
    if (screen_.RowShows(row, *expected_[index])) return true;
  }
  failed_step_ = index;
  failed_changes_ = screen_.changes();
  failed_cells_.assign(cells, cells + Video::kRows * kRowBytes);
  return false;
}

void ScriptRunner::Fail(const ScriptStep& step, const std::string& why) const {
  throw ScriptFailed{"line " + std::to_string(step.line) + ": " + why};
}

void ScriptRunner::Feed() {
  while (next_ < steps_.size()) {
    const ScriptStep& step = steps_[next_];
    if (step.kind == ScriptStep::Kind::kExpect) {
      if (!ExpectHolds(next_)) break;
      if (hooks_.expect_held) hooks_.expect_held();
    } else if (step.kind == ScriptStep::Kind::kKey) {
      // F11 and F12 belong to the PC, as at the terminal: the next disk in line goes in.
      if (step.key == BiosKey{scan::kF11, 0}) {
        drives_.InsertNextInLine(0);
      } else if (step.key == BiosKey{scan::kF12, 0}) {
        drives_.InsertNextInLine(1);
      } else {
        keyboard_.Push(step.key);
      }
    } else if (step.kind == ScriptStep::Kind::kType) {
      for (char c : step.text) keyboard_.Push(KeyForCharacter(static_cast<uint8_t>(c)));
    } else if (step.kind == ScriptStep::Kind::kCtrlBreak) {
      // The step counts as done before the call, since CtrlBreak may leave by an exception, as the
      // handler RunLoop installs does; the increment below would then be missed.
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
  // Feed returns before the end only at an expect, so step.text is the text being waited for.
  const ScriptStep& step = steps_[next_];
  return "line " + std::to_string(step.line) + ": still waiting for \"" + step.text +
         "\" while the program waits for a key";
}

}  // namespace pc
