// Runs a script's steps against the PC: an `expect` holds while its text is on the screen,
// and the keys and disk changes after it happen once it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/disk/diskette_drives.h"
#include "pc/services/keyboard.h"
#include "pc_common/script.h"
#include "pc/services/video.h"

namespace pc {

// Ends the run: the script cannot go on.
struct ScriptFailed {
  std::string why;
};

// What a caller that runs a script of its own (a job) learns and decides while it runs.
struct ScriptHooks {
  // Asked when the program waits for a key that the script has none for: the key it gives
  // answers the wait, nothing lets the script fail as usual.
  std::function<std::optional<BiosKey>()> answer_unscripted_wait;
  // Told each time an `expect` holds, the screen showing its text.
  std::function<void()> expect_held;
};

class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptStep> steps, const Video& screen, Keyboard& keyboard, DisketteDrives& drives,
               ScriptHooks hooks = {});

  // Runs every step up to the first `expect` that does not hold; throws ScriptFailed when a
  // disk step cannot be done.
  void Feed();
  bool ended() const { return next_ >= steps_.size(); }
  // Why a program that now waits for a key gets none.
  std::string WhyStuck() const;
  // A program waits and Feed gave no key: true when the answer gave one.
  bool AnswerWait();

 private:
  // Whether the expect at step `index` holds; looks at the screen only when it has
  // changed since that step last failed, and then only at the rows that did.
  bool ExpectHolds(size_t index);
  [[noreturn]] void Fail(const ScriptStep& step, const std::string& why) const;

  std::vector<ScriptStep> steps_;
  // Per step, an expect's text in the screen's characters; nothing when it has none.
  std::vector<std::optional<std::string>> expected_;
  size_t next_ = 0;
  size_t failed_step_ = SIZE_MAX;  // the expect last found not to hold, and the screen then
  uint64_t failed_changes_ = 0;
  std::vector<uint8_t> failed_cells_;
  const Video& screen_;
  Keyboard& keyboard_;
  DisketteDrives& drives_;
  ScriptHooks hooks_;
};

}  // namespace pc
