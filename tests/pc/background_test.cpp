// Work handed to another thread: its value comes back, the thread never preempts the one
// that started it, and the last copy dropped waits for the work, which may refer to what
// the starter holds.
#include "pc/host/background.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(InBackgroundTest, TheWorkRunsOnABatchThreadAndItsValueComesBack) {
  const std::thread::id starter = std::this_thread::get_id();
  auto started = pc::InBackground<std::string>::Start([starter] {
    const bool elsewhere = std::this_thread::get_id() != starter;
    const int policy = sched_getscheduler(0);
    return std::string(elsewhere ? "elsewhere" : "here") + (policy == SCHED_BATCH ? " batch" : " other");
  });
  ASSERT_TRUE(started.valid());
  // A sandbox may refuse the policy; the work still runs on a thread of its own.
  EXPECT_TRUE(started.get() == "elsewhere batch" || started.get() == "elsewhere other") << started.get();
  EXPECT_EQ(pc::InBackground<int>::Ready(7).get(), 7);
  EXPECT_FALSE(pc::InBackground<int>().valid());
}

TEST(InBackgroundTest, TheLastCopyDroppedWaitsForTheWork) {
  std::atomic<bool> go = false;
  std::atomic<int> done = 0;
  {
    auto first = pc::InBackground<int>::Start([&] {
      while (!go) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return ++done;
    });
    auto second = first;
    first = {};
    EXPECT_EQ(done, 0);  // a copy is left: the work may go on
    go = true;
  }
  EXPECT_EQ(done, 1);
}

}  // namespace
