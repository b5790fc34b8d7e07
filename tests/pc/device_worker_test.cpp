// A host device through its worker process: bytes moved at their offsets, errors as the
// calls give them, and an open that hangs told as a time-out without the program waiting.
#include "pc/disk/linux_device.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("trackdup_device_" + std::to_string(getpid()) + "_" + name)).string();
}

TEST(LinuxDeviceTest, MovesBytesAtTheirOffsetsAndGivesTheCallsErrors) {
  const std::string path = TempPath("disk.img");
  { std::ofstream(path, std::ios::binary) << std::string(200'000, 'a'); }
  int error = 0;
  auto device = pc::LinuxDevice::Open(path, O_RDWR, &error);
  ASSERT_TRUE(device) << error;
  // More than the worker's buffer takes at once, too.
  std::vector<uint8_t> written(150'016, 'b'), read(150'016);
  for (size_t i = 0; i < written.size(); ++i) written[i] = uint8_t(i * 7);
  EXPECT_EQ(device->WriteAt(4096, written), long(written.size()));
  EXPECT_EQ(device->ReadAt(4096, read), long(read.size()));
  EXPECT_EQ(read, written);
  std::vector<uint8_t> sector(512);
  EXPECT_EQ(device->ReadAt(200'192, sector), 0);  // past the end
  uint64_t size = 0;
  EXPECT_EQ(device->Control(BLKGETSIZE64, &size), -ENOTTY);  // a file is no block device
  EXPECT_EQ(device->calls(), 4u);
  device.reset();
  std::filesystem::remove(path);
  EXPECT_FALSE(pc::LinuxDevice::Open(path, O_RDWR, &error));
  EXPECT_EQ(error, -ENOENT);
}

TEST(LinuxDeviceTest, AnOpenThatHangsIsATimeOutAndTheWorkerGoesWhenItComesBack) {
  // A FIFO's open waits for the other end, as a driver's open may wait for a drive.
  const std::string path = TempPath("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int error = 0;
  EXPECT_FALSE(pc::LinuxDevice::Open(path, O_RDONLY, &error, 50ms));
  EXPECT_EQ(error, -ETIMEDOUT);
  // The worker is in its open (or about to be, on a busy machine): the other end opens once
  // it waits there, and the worker, its program's end gone, closes the FIFO and ends, which
  // a write tells (EPIPE: no reader left).
  int writer = -1;
  for (int tries = 0; writer < 0 && tries < 1000; ++tries) {
    writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) usleep(10'000);
  }
  ASSERT_GE(writer, 0) << "the worker never waited in its open";
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  bool reader_left = false;
  for (int tries = 0; !reader_left && tries < 1000; ++tries) {
    reader_left = write(writer, "x", 1) < 0 && errno == EPIPE;
    if (!reader_left) usleep(10'000);
  }
  sigaction(SIGPIPE, &before, nullptr);
  close(writer);
  std::filesystem::remove(path);
  EXPECT_TRUE(reader_left) << "the worker did not end";
}

}  // namespace
