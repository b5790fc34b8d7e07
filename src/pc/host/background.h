// Work on another thread while this one goes on: the hashes a report needs of the files a
// run reads and writes.
#pragma once
#include <pthread.h>
#include <sched.h>

#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace pc {

// A value being made on a thread of its own; like std::async's future, the last copy
// dropped waits for the thread, so what the work refers to outlives it.
template <class Result>
class InBackground {
 public:
  InBackground() = default;
  // A value there already: no thread.
  static InBackground Ready(Result value) {
    std::promise<Result> made;
    made.set_value(std::move(value));
    InBackground ready;
    ready.result_ = made.get_future().share();
    return ready;
  }
  // Started with the batch policy, which keeps the thread's share of the machine but lets
  // it never preempt the thread that started it: a new thread otherwise takes this one's
  // core at once, and the run waits a millisecond for the scheduler to move one of them.
  template <class Function>
  static InBackground Start(Function&& function) {
    auto task = std::make_unique<std::packaged_task<Result()>>(std::forward<Function>(function));
    InBackground started;
    started.result_ = task->get_future().share();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const sched_param none{};
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_BATCH);
    pthread_attr_setschedparam(&attributes, &none);
    pthread_t thread;
    const auto run = [](void* work) -> void* {
      (*static_cast<std::packaged_task<Result()>*>(work))();
      return nullptr;
    };
    // Where the policy is not allowed (a sandbox), a thread as any other; without a thread
    // at all, the value is made here and now.
    if (pthread_create(&thread, &attributes, run, task.get()) != 0 &&
        pthread_create(&thread, nullptr, run, task.get()) != 0) {
      (*task)();
    } else {
      started.thread_ = std::shared_ptr<void>(task.release(), [thread](void* work) {
        pthread_join(thread, nullptr);
        delete static_cast<std::packaged_task<Result()>*>(work);
      });
    }
    pthread_attr_destroy(&attributes);
    return started;
  }

  bool valid() const { return result_.valid(); }
  const Result& get() const { return result_.get(); }

 private:
  std::shared_future<Result> result_;
  std::shared_ptr<void> thread_;  // joined when the last copy goes
};

}  // namespace pc
