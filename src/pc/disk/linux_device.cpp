/*
 * Forwards each call to the worker process held in worker_ and counts it in calls_ first, so calls
 * that fail are counted too.
 */
#include "pc/disk/linux_device.h"

#include <sys/ioctl.h>

namespace pc {

std::unique_ptr<LinuxDevice> LinuxDevice::Open(const std::string& path, int flags, int* error,
                                               std::chrono::milliseconds time_limit) {
  std::unique_ptr<DeviceWorker> worker = DeviceWorker::Open(path, flags, time_limit, error);
  if (!worker) return nullptr;
  return std::unique_ptr<LinuxDevice>(new LinuxDevice(std::move(worker)));
}

int LinuxDevice::Control(unsigned long request, void* argument) {
  ++calls_;
  // The size comes out of the request number itself, so a request that encodes none passes 0 bytes
  // even with an argument; the separate flag still tells the worker that there was one.
  size_t bytes = argument ? _IOC_SIZE(request) : 0;
  long result = worker_->Control(request, {static_cast<uint8_t*>(argument), bytes}, argument != nullptr);
  // A positive result is dropped: the caller sees 0 or the negative error.
  return result < 0 ? static_cast<int>(result) : 0;
}

void LinuxDevice::ControlLater(unsigned long request, void* argument) {
  ++calls_;
  size_t bytes = argument ? _IOC_SIZE(request) : 0;
  worker_->Leave(request, {static_cast<const uint8_t*>(argument), bytes}, argument != nullptr);
}

long LinuxDevice::ReadAt(uint64_t offset, std::span<uint8_t> data) {
  ++calls_;
  return worker_->ReadAt(offset, data);
}

long LinuxDevice::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  ++calls_;
  return worker_->WriteAt(offset, data);
}

}  // namespace pc
