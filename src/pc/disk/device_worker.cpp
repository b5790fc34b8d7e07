#include "pc/disk/device_worker.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pc {

struct DeviceWorker::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<long()> call;  // waiting to be made
  std::optional<long> result;  // of the call made last
  bool stop = false;
  std::function<void(long)> cleanup;  // for the result of a call nobody waits for any more

  void Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || call; });
      if (!call) return;
      std::function<long()> work = std::move(call);
      call = nullptr;
      lock.unlock();
      long outcome = work();
      lock.lock();
      result = outcome;
      if (cleanup) cleanup(outcome);
      if (stop) return;
      changed.notify_all();
    }
  }
};

DeviceWorker::DeviceWorker(std::chrono::milliseconds time_limit)
    : state_(std::make_shared<State>()), time_limit_(time_limit) {
  std::thread([state = state_] { state->Serve(); }).detach();
}

DeviceWorker::~DeviceWorker() {
  std::lock_guard lock(state_->mutex);
  state_->stop = true;
  state_->changed.notify_all();
}

long DeviceWorker::Run(std::function<long()> call) {
  if (hung_) return -ETIMEDOUT;
  std::unique_lock lock(state_->mutex);
  state_->result.reset();
  state_->call = std::move(call);
  state_->changed.notify_all();
  if (!state_->changed.wait_for(lock, time_limit_, [&] { return state_->result.has_value(); })) {
    hung_ = true;
    return -ETIMEDOUT;
  }
  return *state_->result;
}

void DeviceWorker::Abandon(std::function<void(long result)> cleanup) {
  std::lock_guard lock(state_->mutex);
  // The call may have come back between the time-out and now.
  if (state_->result) {
    cleanup(*state_->result);
    return;
  }
  state_->cleanup = std::move(cleanup);
}

}  // namespace pc
