// A rescue's progress without a screen, on stderr: the pass and the cylinder it is at and
// what is still unread, rewritten in place on a terminal, else a plain line now and then.
#pragma once
#include <ostream>
#include <string>

#include "app/disk_tools/rescue_state.h"

namespace app::disk_tools {

class RescueProgress {
 public:
  RescueProgress(std::ostream& out, bool in_place, int passes) : out_(out), in_place_(in_place), passes_(passes) {}
  void Note(const RescueState& state);  // before each track
  void Finish();

 private:
  std::ostream& out_;
  bool in_place_;
  int passes_;
  int pass_ = 0, cylinder_ = -1;
  std::string shown_;
};

}  // namespace app::disk_tools
