// What a host diskette device is asked, one call at a time: a control request (an ioctl)
// or a transfer at a byte offset. Each call costs the drive a controller command or more,
// so the calls are what a back end spends and what its tests and benchmark count.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

// How long a call to a host drive is waited for before the driver is taken for hung.
constexpr std::chrono::seconds kDeviceTimeLimit{30};

class DeviceCalls {
 public:
  virtual ~DeviceCalls() = default;
  // 0, or -errno. `argument` is the request's own structure, nullptr for a request without.
  virtual int Control(unsigned long request, void* argument) = 0;
  // A control request made when the device answers, not waited for, after which the device
  // takes no more calls: what puts a driver right at the end when one of its calls hung.
  // The argument is copied; a small one only (kLaterArgumentBytes).
  virtual void ControlLater(unsigned long request, void* argument) { Control(request, argument); }
  static constexpr size_t kLaterArgumentBytes = 64;
  // The bytes moved, or -errno.
  virtual long ReadAt(uint64_t offset, std::span<uint8_t> data) = 0;
  virtual long WriteAt(uint64_t offset, std::span<const uint8_t> data) = 0;
};

}  // namespace pc
