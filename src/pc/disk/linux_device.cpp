#include "pc/disk/linux_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// O_DIRECT transfers need buffers aligned to the device's blocks; a page suits every device.
constexpr size_t kAlignment = 4096;

struct AlignedFree {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Owned by the call, not by its caller: a call that hangs keeps writing into its own buffer.
std::shared_ptr<uint8_t[]> AlignedBuffer(size_t bytes) {
  size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded ? rounded : kAlignment)),
                                    AlignedFree{});
}

long ResultOf(long result) { return result < 0 ? -errno : result; }

int OpenNow(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_DIRECT | O_CLOEXEC);
  // Files on tmpfs and a few drivers take no direct transfers; the cache is then in between.
  if (fd < 0 && errno == EINVAL) fd = open(path.c_str(), flags | O_CLOEXEC);
  return fd;
}

}  // namespace

std::unique_ptr<LinuxDevice> LinuxDevice::Open(const std::string& path, int flags, int* error,
                                               std::chrono::milliseconds time_limit) {
  auto worker = std::make_unique<DeviceWorker>(time_limit);
  long fd = worker->Run([path, flags] { return ResultOf(OpenNow(path, flags)); });
  if (worker->hung()) worker->Abandon([](long late) { if (late >= 0) close(static_cast<int>(late)); });
  if (fd < 0) {
    *error = static_cast<int>(fd);
    return nullptr;
  }
  struct stat info {};
  fstat(static_cast<int>(fd), &info);
  return std::unique_ptr<LinuxDevice>(new LinuxDevice(std::move(worker), static_cast<int>(fd), info));
}

LinuxDevice::LinuxDevice(std::unique_ptr<DeviceWorker> worker, int fd, const struct stat& info)
    : worker_(std::move(worker)), fd_(fd), info_(info) {}

LinuxDevice::~LinuxDevice() {
  // The descriptor of a call that hung is closed once that call comes back.
  if (worker_->hung()) {
    worker_->Abandon([fd = fd_](long) { close(fd); });
  } else {
    close(fd_);
  }
}

long LinuxDevice::Run(std::function<long()> call) {
  ++calls_;
  return worker_->Run(std::move(call));
}

int LinuxDevice::Control(unsigned long request, void* argument) {
  size_t bytes = argument ? _IOC_SIZE(request) : 0;
  std::shared_ptr<uint8_t[]> buffer = AlignedBuffer(bytes);
  if (bytes) std::memcpy(buffer.get(), argument, bytes);
  bool with_argument = argument != nullptr;
  long result = Run([fd = fd_, request, with_argument, buffer] {
    return ResultOf(ioctl(fd, request, with_argument ? buffer.get() : nullptr));
  });
  if (result >= 0 && bytes) std::memcpy(argument, buffer.get(), bytes);
  return result < 0 ? static_cast<int>(result) : 0;
}

long LinuxDevice::ReadAt(uint64_t offset, std::span<uint8_t> data) {
  std::shared_ptr<uint8_t[]> buffer = AlignedBuffer(data.size());
  long result = Run([fd = fd_, offset, size = data.size(), buffer] {
    return ResultOf(pread(fd, buffer.get(), size, static_cast<off_t>(offset)));
  });
  if (result > 0) std::memcpy(data.data(), buffer.get(), static_cast<size_t>(result));
  return result;
}

long LinuxDevice::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  std::shared_ptr<uint8_t[]> buffer = AlignedBuffer(data.size());
  std::memcpy(buffer.get(), data.data(), data.size());
  return Run([fd = fd_, offset, size = data.size(), buffer] {
    return ResultOf(pwrite(fd, buffer.get(), size, static_cast<off_t>(offset)));
  });
}

}  // namespace pc
