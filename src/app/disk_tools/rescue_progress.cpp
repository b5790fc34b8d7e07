/*
 * Reports a rescue's progress, either on one line rewritten in place or as separate plain lines.
 * Note writes nothing while pass and cylinder stay the same, and Finish closes the line left open
 * in place.
 */
#include "app/disk_tools/rescue_progress.h"

#include <algorithm>

namespace app::disk_tools {

namespace {
constexpr int kPlainLineEvery = 10;  // cylinders
}  // namespace

void RescueProgress::Note(const RescueState& state) {
  const int cylinder = state.next_track / state.geometry.heads;
  if (state.pass == pass_ && cylinder == cylinder_) return;
  const bool new_pass = state.pass != pass_;
  // Leaves the finished pass's last line standing.
  if (new_pass && in_place_ && !shown_.empty()) out_ << "\n";
  pass_ = state.pass;
  cylinder_ = cylinder;
  // Plain output gets every tenth cylinder in pass 1, then one line a pass.
  if (!in_place_ && !new_pass && (pass_ > 1 || cylinder % kPlainLineEvery != 0)) return;
  const auto unread = std::count_if(state.sectors.begin(), state.sectors.end(), [](const RescueSector& sector) {
    return sector.status == RescueStatus::kBad || sector.status == RescueStatus::kUnconfirmed;
  });
  shown_ = "pass " + std::to_string(pass_) + " of " + std::to_string(passes_) + ": cylinder " +
           std::to_string(cylinder) + " of " + std::to_string(state.geometry.cylinders) + ", " +
           std::to_string(unread) + " sectors not read good yet";
  // The escape clears what a longer earlier line left behind.
  if (in_place_) out_ << "\r" << shown_ << "\x1b[K" << std::flush;
  else out_ << shown_ << "\n" << std::flush;
}

void RescueProgress::Finish() {
  if (in_place_ && !shown_.empty()) out_ << "\n" << std::flush;
}

}  // namespace app::disk_tools
