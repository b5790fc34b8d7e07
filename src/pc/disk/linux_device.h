// A host block device (or, for the benchmark, a file) opened for DeviceCalls. Its calls,
// open(2) first, are made by one worker thread and waited for only so long: a driver that
// hangs makes that call and every later one fail with ETIMEDOUT instead of hanging the
// program.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

#include "pc/disk/device_calls.h"
#include "pc/disk/device_worker.h"

namespace pc {

class LinuxDevice : public DeviceCalls {
 public:
  // open(2)'s flags (O_DIRECT is added where the device takes it); -errno when it fails.
  static std::unique_ptr<LinuxDevice> Open(const std::string& path, int flags, int* error,
                                           std::chrono::milliseconds time_limit = kDeviceTimeLimit);
  ~LinuxDevice() override;
  LinuxDevice(const LinuxDevice&) = delete;
  LinuxDevice& operator=(const LinuxDevice&) = delete;

  int Control(unsigned long request, void* argument) override;
  long ReadAt(uint64_t offset, std::span<uint8_t> data) override;
  long WriteAt(uint64_t offset, std::span<const uint8_t> data) override;

  const struct stat& info() const { return info_; }
  uint64_t calls() const { return calls_; }  // every call made, for the benchmark

 private:
  LinuxDevice(std::unique_ptr<DeviceWorker> worker, int fd, const struct stat& info);
  long Run(std::function<long()> call);

  std::unique_ptr<DeviceWorker> worker_;
  int fd_;
  struct stat info_;
  uint64_t calls_ = 0;
};

}  // namespace pc
