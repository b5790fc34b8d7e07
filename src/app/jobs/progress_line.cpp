#include "app/jobs/progress_line.h"

#include <algorithm>

#include "pc/core/interrupt_numbers.h"
#include "pc/disk/disk_request_log.h"

namespace app::jobs {

namespace {
constexpr size_t kPlainLineEvery = 20;  // tracks: ten cylinders of a double-sided disk
}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool in_place, std::optional<int> total_tracks)
    : out_(out), in_place_(in_place), total_(total_tracks) {}

std::string ProgressLine::Text() const {
  // The track at work is left out until it is done: a blank target's first write fails
  // before the format that mends it.
  size_t bad = static_cast<size_t>(std::count_if(bad_.begin(), bad_.end(), [&](const auto& entry) {
    return entry.second && (finished_ || entry.first != current_);
  }));
  const size_t done = done_.size();
  std::string text = phase_ + ": cylinder " + std::to_string(cylinder_) + ", " + std::to_string(done);
  if (total_) text += " of " + std::to_string(*total_);
  text += " tracks";
  if (in_place_ && total_ && *total_ > 0) text += " (" + std::to_string(done * 100 / static_cast<size_t>(*total_)) + "%)";
  text += ", " + std::to_string(bad) + " bad";
  if (!in_place_) return text;
  // What the eye follows: the pace of this phase so far, on the host's clock.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - phase_start_);
  return text + ", " + std::to_string(done * 1000 / static_cast<size_t>(std::max<int64_t>(1, elapsed.count()))) + " tracks/s";
}

void ProgressLine::Show() {
  std::string text = Text();
  if (text == shown_) return;
  if (in_place_) {
    out_ << "\r" << text << "\x1b[K" << std::flush;
  } else {
    out_ << text << "\n" << std::flush;
  }
  shown_ = text;
}

void ProgressLine::Note(const pc::DiskRequest& request) {
  if (!request.MovesTrack()) return;
  std::string phase = request.function == pc::int13::kReadSectors ? "reading" : "writing";
  bool new_phase = phase != phase_;
  if (new_phase) {
    // On a terminal each phase keeps a line of its own.
    if (in_place_ && !phase_.empty()) out_ << "\n";
    phase_ = phase;
    phase_start_ = std::chrono::steady_clock::now();
    done_.clear();
    shown_.clear();
  }
  Track track{request.drive, request.disk, request.cylinder, request.head};
  cylinder_ = request.cylinder;
  current_ = track;
  bad_[track] = request.status != 0;
  bool new_track = done_.insert(track).second;
  if (in_place_ || new_phase || (new_track && done_.size() % kPlainLineEvery == 0)) Show();
}

void ProgressLine::Finish() {
  if (phase_.empty()) return;
  finished_ = true;
  Show();
  if (in_place_) out_ << "\n" << std::flush;
}

}  // namespace app::jobs
