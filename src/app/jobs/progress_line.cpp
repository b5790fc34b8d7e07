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
  std::string text = phase_ + ": cylinder " + std::to_string(cylinder_) + ", " + std::to_string(done_.size());
  if (total_) text += " of " + std::to_string(*total_);
  return text + " tracks, " + std::to_string(bad) + " bad";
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
    phase_ = phase;
    done_.clear();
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
