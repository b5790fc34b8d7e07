/*
 * Tells the time of day and lets time pass, either on the host's clock or on a millisecond count
 * that Spend advances.
 */
#include "pc/services/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc {

namespace {
constexpr uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

TimeOfDay FromMs(uint64_t ms) {
  // A virtual clock counts on past midnight; the remainder brings 86,400,000 back to 00:00:00.00.
  ms %= kMsPerDay;
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(ms / 3600000);
  t.minute = static_cast<uint8_t>(ms / 60000 % 60);
  t.second = static_cast<uint8_t>(ms / 1000 % 60);
  t.hundredths = static_cast<uint8_t>(ms / 10 % 100);
  return t;
}
}  // namespace

Clock Clock::Host() { return Clock(); }

Clock Clock::Virtual(TimeOfDay start) {
  Clock c;
  c.virtual_ = true;
  // 01:02:03.04 becomes 3,723,040 ms, which FromMs turns back into the same four fields.
  c.virtual_ms_ = ((start.hour * 60ull + start.minute) * 60 + start.second) * 1000 + start.hundredths * 10ull;
  return c;
}

TimeOfDay Clock::Now() const {
  if (virtual_) return FromMs(virtual_ms_);
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // localtime_r gives whole seconds, so the fraction comes from the same reading of the clock: 987
  // ms gives 98 hundredths.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  TimeOfDay out;
  out.hour = static_cast<uint8_t>(local.tm_hour);
  out.minute = static_cast<uint8_t>(local.tm_min);
  out.second = static_cast<uint8_t>(local.tm_sec);
  out.hundredths = static_cast<uint8_t>(ms / 10);
  return out;
}

void Clock::Spend(uint32_t milliseconds) {
  if (milliseconds > 0 && before_time_passes_) before_time_passes_();
  if (virtual_) {
    virtual_ms_ += milliseconds;
  } else if (milliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace pc
