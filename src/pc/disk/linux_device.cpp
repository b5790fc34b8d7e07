/*
 * Performs ioctl, pread and pwrite on a device without letting a stuck driver block the caller for
 * good. Control, ReadAt and WriteAt each pack their work and a private buffer into a Call, and Run
 * hands it to a detached thread and waits up to the timeout. The first timeout sets hung_, which
 * is never cleared, so later calls fail at once. No lock guards hung_ or calls_: calls on one
 * device must come one at a time.
 */
#include "pc/disk/linux_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace pc {

namespace {

// O_DIRECT transfers need buffers aligned to the device's blocks; a page suits every device.
constexpr size_t kAlignment = 4096;

// Memory from aligned_alloc goes back through free, not delete[].
struct AlignedFree {
  void operator()(uint8_t* p) const { std::free(p); }
};

std::unique_ptr<uint8_t[], AlignedFree> AlignedBuffer(size_t bytes) {
  // Rounded up to whole pages, as aligned_alloc wants a multiple of the alignment: 512 becomes
  // 4096 and 5000 becomes 8192. Zero also gets a page.
  size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  return std::unique_ptr<uint8_t[], AlignedFree>(
      static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded ? rounded : kAlignment)));
}

}  // namespace

// What a call needs, owned by the call: a call that never returns keeps writing into its
// own buffer, not into the caller's.
struct LinuxDevice::Call {
  // Must capture plain values only, since it may still run after the caller and the device object
  // are gone.
  std::function<long(uint8_t* buffer)> work;
  std::unique_ptr<uint8_t[], AlignedFree> buffer;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  long result = 0;
};

std::unique_ptr<LinuxDevice> LinuxDevice::Open(const std::string& path, int flags, int* error,
                                               std::chrono::milliseconds timeout) {
  int fd = open(path.c_str(), flags | O_DIRECT | O_CLOEXEC);
  // Files on tmpfs and a few drivers take no direct transfers; the cache is then in between.
  if (fd < 0 && errno == EINVAL) fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    *error = -errno;
    return nullptr;
  }
  struct stat info {};
  fstat(fd, &info);
  return std::unique_ptr<LinuxDevice>(new LinuxDevice(fd, info, timeout));
}

LinuxDevice::LinuxDevice(int fd, const struct stat& info, std::chrono::milliseconds timeout)
    : fd_(fd), info_(info), timeout_(timeout) {}

LinuxDevice::~LinuxDevice() {
  // A stuck thread may still be using the descriptor; closing it would let a later open take the
  // same number.
  if (!hung_) close(fd_);
}

long LinuxDevice::Run(const std::shared_ptr<Call>& call) {
  ++calls_;
  if (hung_) return -ETIMEDOUT;
  // The thread holds its own share of the Call, which keeps buffer, mutex and result alive after a
  // timeout.
  std::thread([call] {
    long result = call->work(call->buffer.get());
    // errno belongs to the thread that made the call, so it is read here and not in the waiting
    // one.
    if (result < 0) result = -errno;
    std::lock_guard lock(call->mutex);
    call->result = result;
    call->done = true;
    call->finished.notify_all();
  }).detach();
  std::unique_lock lock(call->mutex);
  // The predicate covers a call that finishes before the wait begins, as well as a false wake-up.
  if (!call->finished.wait_for(lock, timeout_, [&] { return call->done; })) {
    hung_ = true;
    return -ETIMEDOUT;
  }
  return call->result;
}

int LinuxDevice::Control(unsigned long request, void* argument) {
  auto call = std::make_shared<Call>();
  // The request number itself must carry the argument's size, which decides how much is copied in
  // and, on success, back out.
  size_t bytes = argument ? _IOC_SIZE(request) : 0;
  call->buffer = AlignedBuffer(bytes);
  if (bytes) std::memcpy(call->buffer.get(), argument, bytes);
  int fd = fd_;
  bool with_argument = argument != nullptr;
  call->work = [fd, request, with_argument](uint8_t* buffer) -> long {
    return ioctl(fd, request, with_argument ? buffer : nullptr);
  };
  long result = Run(call);
  if (result >= 0 && bytes) std::memcpy(argument, call->buffer.get(), bytes);
  return result < 0 ? static_cast<int>(result) : 0;
}

long LinuxDevice::ReadAt(uint64_t offset, std::span<uint8_t> data) {
  auto call = std::make_shared<Call>();
  call->buffer = AlignedBuffer(data.size());
  int fd = fd_;
  size_t size = data.size();
  call->work = [fd, offset, size](uint8_t* buffer) -> long {
    return pread(fd, buffer, size, static_cast<off_t>(offset));
  };
  long result = Run(call);
  // A short read fills only the start of the caller's data; the rest stays as it was.
  if (result > 0) std::memcpy(data.data(), call->buffer.get(), static_cast<size_t>(result));
  return result;
}

long LinuxDevice::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  auto call = std::make_shared<Call>();
  call->buffer = AlignedBuffer(data.size());
  // Copied before the thread starts, so the caller may drop its data after a timeout, though the
  // write may still reach the device later.
  std::memcpy(call->buffer.get(), data.data(), data.size());
  int fd = fd_;
  size_t size = data.size();
  call->work = [fd, offset, size](uint8_t* buffer) -> long {
    return pwrite(fd, buffer, size, static_cast<off_t>(offset));
  };
  return Run(call);
}

}  // namespace pc
