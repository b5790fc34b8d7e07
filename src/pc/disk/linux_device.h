// A host block device (or, for the benchmark, a file) opened for DeviceCalls. Its calls,
// open(2) first, are made by a worker process of its own and waited for only so long: a
// driver that hangs makes that call and every later one fail with ETIMEDOUT instead of
// hanging the program.
#pragma once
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

  int Control(unsigned long request, void* argument) override;
  void ControlLater(unsigned long request, void* argument) override;
  long ReadAt(uint64_t offset, std::span<uint8_t> data) override;
  long WriteAt(uint64_t offset, std::span<const uint8_t> data) override;

  uint64_t calls() const { return calls_; }  // every call made, for the benchmark

 private:
  explicit LinuxDevice(std::unique_ptr<DeviceWorker> worker) : worker_(std::move(worker)) {}

  std::unique_ptr<DeviceWorker> worker_;
  uint64_t calls_ = 0;
};

}  // namespace pc
