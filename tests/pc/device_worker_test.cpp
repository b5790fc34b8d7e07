// The thread that makes a host device's calls: results as the calls give them, a call that
// hangs told as a time-out, and what such a call opened closed once it comes back.
#include "pc/disk/device_worker.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "pc/disk/linux_device.h"

namespace {

using namespace std::chrono_literals;

TEST(DeviceWorkerTest, EveryCallIsMadeOnTheSameThreadAndGivesItsResult) {
  pc::DeviceWorker worker(10s);
  std::vector<std::thread::id> threads;
  for (long i = 0; i < 5; ++i) {
    EXPECT_EQ(worker.Run([&, i] {
      threads.push_back(std::this_thread::get_id());
      return i == 3 ? -EIO : i;
    }),
              i == 3 ? -EIO : i);
  }
  ASSERT_EQ(threads.size(), 5u);
  for (std::thread::id id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_FALSE(worker.hung());
}

TEST(DeviceWorkerTest, ACallThatHangsIsATimeOutAndSoIsEveryLaterOne) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<long> cleaned;
  {
    pc::DeviceWorker worker(20ms);
    EXPECT_EQ(worker.Run([released] {
      released.wait();
      return 7L;
    }),
              -ETIMEDOUT);
    EXPECT_TRUE(worker.hung());
    bool made = false;
    EXPECT_EQ(worker.Run([&] {
      made = true;
      return 0L;
    }),
              -ETIMEDOUT);
    EXPECT_FALSE(made);
    worker.Abandon([&](long late) { cleaned.set_value(late); });
  }
  // The call comes back after its worker was given up: its result is cleaned up.
  release.set_value();
  EXPECT_EQ(cleaned.get_future().get(), 7);
}

TEST(DeviceWorkerTest, ADeviceMovesBytesAtItsOffsets) {
  const std::string path = (std::filesystem::temp_directory_path() / ("trackdup_device_" + std::to_string(getpid()))).string();
  { std::ofstream(path, std::ios::binary) << std::string(8192, 'a'); }
  int error = 0;
  auto device = pc::LinuxDevice::Open(path, O_RDWR, &error);
  ASSERT_TRUE(device) << error;
  std::vector<uint8_t> written(512, 'b'), read(512);
  EXPECT_EQ(device->WriteAt(1024, written), 512);
  EXPECT_EQ(device->ReadAt(1024, read), 512);
  EXPECT_EQ(read, written);
  EXPECT_EQ(device->ReadAt(8192, read), 0);
  EXPECT_EQ(device->calls(), 3u);
  device.reset();
  std::filesystem::remove(path);
  EXPECT_FALSE(pc::LinuxDevice::Open(path, O_RDWR, &error));
  EXPECT_EQ(error, -ENOENT);
}

}  // namespace
