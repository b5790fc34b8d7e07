// A host block device (or, for the benchmark, a file) opened for DeviceCalls. Every call
// runs on a thread of its own and is waited for only so long: a driver that hangs makes
// that call and every later one fail with ETIMEDOUT instead of hanging the program.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

#include "pc/disk/device_calls.h"

namespace pc {

class LinuxDevice : public DeviceCalls {
 public:
  // open(2)'s flags (O_DIRECT is added where the device takes it); -errno when it fails.
  static std::unique_ptr<LinuxDevice> Open(const std::string& path, int flags, int* error,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(30));
  ~LinuxDevice() override;
  LinuxDevice(const LinuxDevice&) = delete;
  LinuxDevice& operator=(const LinuxDevice&) = delete;

  int Control(unsigned long request, void* argument) override;
  long ReadAt(uint64_t offset, std::span<uint8_t> data) override;
  long WriteAt(uint64_t offset, std::span<const uint8_t> data) override;

  const struct stat& info() const { return info_; }
  uint64_t calls() const { return calls_; }  // every call made, for the benchmark

 private:
  struct Call;
  LinuxDevice(int fd, const struct stat& info, std::chrono::milliseconds timeout);
  long Run(const std::shared_ptr<Call>& call);

  int fd_;
  struct stat info_;
  std::chrono::milliseconds timeout_;
  bool hung_ = false;  // a call never came back: the descriptor stays with it
  uint64_t calls_ = 0;
};

}  // namespace pc
