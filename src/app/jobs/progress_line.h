// A job's progress without a screen: a line on stderr, from the INT 13h requests as they
// come. On a terminal one line a phase, rewritten in place with the share done and the
// tracks per second, as dd's progress is; otherwise a plain line now and then.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "pc/disk/disk_request_log.h"

namespace app::jobs {

class ProgressLine {
 public:
  // total_tracks: the tracks each phase moves, when known before the copy starts.
  ProgressLine(std::ostream& out, bool in_place, std::optional<int> total_tracks);
  void Note(const pc::DiskRequest& request);
  void Finish();  // the last state, and the end of an in-place line

 private:
  std::string Text() const;
  void Show();

  std::ostream& out_;
  bool in_place_;
  std::optional<int> total_;
  std::string phase_;  // "reading" or "writing"; empty before the first track
  std::chrono::steady_clock::time_point phase_start_;
  int cylinder_ = 0;
  using Track = std::tuple<int, int, int, int>;  // drive, disk, cylinder, side
  std::set<Track> done_;        // this phase's tracks
  std::map<Track, bool> bad_;   // every track so far: its last request failed
  Track current_{};
  bool finished_ = false;
  std::string shown_;  // the line last written
};

}  // namespace app::jobs
