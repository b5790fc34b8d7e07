// Time of day for INT 21h 2Ch and the time that devices and delays take.
#pragma once
#include <cstdint>
#include <functional>

namespace pc {

struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  // The host's clock: time passes by itself, and Spend() sleeps.
  static Clock Host();
  // A virtual clock starting at the given time of day: it moves only by Spend().
  static Clock Virtual(TimeOfDay start);

  bool is_virtual() const { return virtual_; }
  TimeOfDay Now() const;
  // Lets the given milliseconds pass: advances a virtual clock, sleeps on the host clock.
  // Every device time and delay comes through here.
  void Spend(uint32_t milliseconds);
  // Called before any time passes: whatever is on the PC's screen now stands there for that
  // time, so it is the moment to show it.
  void SetBeforeTimePasses(std::function<void()> hook) { before_time_passes_ = std::move(hook); }

 private:
  std::function<void()> before_time_passes_;
  bool virtual_ = false;
  uint64_t virtual_ms_ = 0;  // milliseconds since midnight, for a virtual clock
};

}  // namespace pc
