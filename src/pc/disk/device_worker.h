// The helper process that holds a host device open and makes its system calls, one at a
// time, each waited for only so long. A process rather than a thread a call: one worker a
// device, and one left in a call that hung (a driver in D state, open(2) included) keeps
// neither the program nor its exit waiting; it ends once the call comes back.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pc {

class DeviceWorker {
 public:
  // Starts the worker, which opens `path` with open(2)'s `flags`; nothing and -errno when
  // it could not (-ETIMEDOUT: the open did not come back in time).
  static std::unique_ptr<DeviceWorker> Open(const std::string& path, int flags, std::chrono::milliseconds time_limit,
                                            int* error);
  ~DeviceWorker();
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // As ioctl(2), pread(2) and pwrite(2) give them, -errno for a failure; -ETIMEDOUT when the
  // call did not come back in time, and for every call after it at once.
  long Control(unsigned long request, std::span<uint8_t> argument, bool with_argument);
  long ReadAt(uint64_t offset, std::span<uint8_t> data);
  long WriteAt(uint64_t offset, std::span<const uint8_t> data);
  // Leaves the request (an argument of 64 bytes at most) for the worker to make once its
  // call in hand, if any, comes back; no call is waited for from then on.
  void Leave(unsigned long request, std::span<const uint8_t> argument, bool with_argument);
  bool hung() const { return hung_; }

  struct Request;  // what the worker is asked, one at a time

 private:
  DeviceWorker(int socket, void* shared, std::chrono::milliseconds time_limit);
  // Sends the request (its bytes already in the shared buffer) and waits for its result.
  long Call(const Request& request);
  // A read into `read_into` or a write from `write_from` (the other one null), in pieces of
  // the shared buffer: the bytes moved, or the first piece's error.
  long MoveInPieces(uint64_t offset, size_t size, uint8_t* read_into, const uint8_t* write_from);

  int socket_;
  uint8_t* shared_;  // the transfer buffer both processes see, page-aligned for O_DIRECT
  std::chrono::milliseconds time_limit_;
  bool hung_ = false;
};

}  // namespace pc
