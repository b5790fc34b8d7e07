// The one thread that makes a host device's system calls, one at a time, each waited for
// only so long: a driver that hangs (a call left in D state, open(2) included) costs the
// program that call's time limit, and not a thread a call.
#pragma once
#include <chrono>
#include <functional>
#include <memory>

namespace pc {

class DeviceWorker {
 public:
  explicit DeviceWorker(std::chrono::milliseconds time_limit);
  // Stops the thread; one still in a call that hung is left to finish it, then runs the
  // cleanup given to Abandon.
  ~DeviceWorker();
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // The call's result (-errno for a failure, as it gives it), or -ETIMEDOUT when it did not
  // come back in time; then every later call is -ETIMEDOUT at once. The call owns what it
  // writes into, since it may go on after the caller stopped waiting.
  long Run(std::function<long()> call);
  bool hung() const { return hung_; }
  // What to do with the result of the call that hung once it comes back (close what it opened).
  void Abandon(std::function<void(long result)> cleanup);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::chrono::milliseconds time_limit_;
  bool hung_ = false;
};

}  // namespace pc
