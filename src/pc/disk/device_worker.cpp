#include "pc/disk/device_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/disk/device_calls.h"

namespace pc {

namespace {

// A track of the largest diskette is 18 KB; longer transfers go in pieces of this size.
constexpr size_t kSharedBytes = 64 * 1024;
constexpr int kWorkerSocket = 3;

enum class Operation : int { kOpen, kControl, kRead, kWrite };

}  // namespace

struct DeviceWorker::Request {
  Operation operation = Operation::kOpen;
  int flags = 0;  // open's
  unsigned long control = 0;
  bool with_argument = false;
  uint64_t offset = 0;
  size_t bytes = 0;  // in the shared buffer
  // A request left for later carries its argument itself: the shared buffer may still be
  // written by the call that hung. Nobody waits for its result.
  bool left = false;
  uint8_t argument[DeviceCalls::kLaterArgumentBytes] = {};
};

namespace {

long ResultOf(long result) { return result < 0 ? -errno : result; }

int OpenNow(const char* path, int flags) {
  int fd = open(path, flags | O_DIRECT | O_CLOEXEC);
  // Files on tmpfs and a few drivers take no direct transfers; the cache is then in between.
  if (fd < 0 && errno == EINVAL) fd = open(path, flags | O_CLOEXEC);
  return fd;
}

// The worker's life: requests in, results out, until the program closes its end. Only calls
// that are safe after fork() in a program with threads.
[[noreturn]] void Serve(uint8_t* shared) {
  // Ctrl-C and the like are the program's to handle; the worker ends with its socket.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGWINCH})
    sigaction(signal_number, &ignore, nullptr);
  int fd = -1;
  DeviceWorker::Request request;
  while (read(kWorkerSocket, &request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
    long result = 0;
    switch (request.operation) {
      case Operation::kOpen:
        result = ResultOf(fd = OpenNow(reinterpret_cast<const char*>(shared), request.flags));
        break;
      case Operation::kControl: {
        uint8_t* argument = request.left ? request.argument : shared;
        result = ResultOf(ioctl(fd, request.control, request.with_argument ? argument : nullptr));
        break;
      }
      case Operation::kRead:
        result = ResultOf(pread(fd, shared, request.bytes, static_cast<off_t>(request.offset)));
        break;
      case Operation::kWrite:
        result = ResultOf(pwrite(fd, shared, request.bytes, static_cast<off_t>(request.offset)));
        break;
    }
    if (request.left) continue;
    if (send(kWorkerSocket, &result, sizeof result, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof result)) break;
  }
  _exit(0);
}

// A worker that is no child of the program, so that nobody needs to wait for its end.
bool StartWorker(int socket, uint8_t* shared) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (fork() != 0) _exit(0);
    // Only its own end of its own socket: another device's worker must not keep a socket
    // of this one open, or that one would never see the program close it.
    // Nor the program's standard streams: a pipe the program writes into ends with the
    // program, not with a worker still in a call that hung.
    if (dup2(socket, kWorkerSocket) < 0) _exit(1);
    close_range(kWorkerSocket + 1, ~0U, 0);
    int nothing = open("/dev/null", O_RDWR);
    for (int stream = 0; stream < 3; ++stream) dup2(nothing, stream);
    if (nothing > 2) close(nothing);
    Serve(shared);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::unique_ptr<DeviceWorker> DeviceWorker::Open(const std::string& path, int flags,
                                                 std::chrono::milliseconds time_limit, int* error) {
  if (path.size() + 1 > kSharedBytes) {
    *error = -ENAMETOOLONG;
    return nullptr;
  }
  void* shared = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  int sockets[2];
  if (shared == MAP_FAILED || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    *error = -errno;
    if (shared != MAP_FAILED) munmap(shared, kSharedBytes);
    return nullptr;
  }
  bool started = StartWorker(sockets[1], static_cast<uint8_t*>(shared));
  close(sockets[1]);
  std::unique_ptr<DeviceWorker> worker(new DeviceWorker(sockets[0], shared, time_limit));
  if (!started) {
    *error = -EAGAIN;
    return nullptr;
  }
  std::memcpy(shared, path.c_str(), path.size() + 1);
  Request request;
  request.operation = Operation::kOpen;
  request.flags = flags;
  long result = worker->Call(request);
  if (result < 0) {
    *error = static_cast<int>(result);
    return nullptr;
  }
  return worker;
}

DeviceWorker::DeviceWorker(int socket, void* shared, std::chrono::milliseconds time_limit)
    : socket_(socket), shared_(static_cast<uint8_t*>(shared)), time_limit_(time_limit) {}

DeviceWorker::~DeviceWorker() {
  // The worker reads the end of its socket and goes, at once or when its call comes back.
  close(socket_);
  munmap(shared_, kSharedBytes);
}

long DeviceWorker::Call(const Request& request) {
  if (hung_) return -ETIMEDOUT;
  if (send(socket_, &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) return -EIO;
  auto deadline = std::chrono::steady_clock::now() + time_limit_;
  pollfd answer{socket_, POLLIN, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int ready = poll(&answer, 1, static_cast<int>(std::max<long>(0, left.count())));
    if (ready > 0) break;
    if (ready == 0 || errno != EINTR) {
      hung_ = true;
      return -ETIMEDOUT;
    }
  }
  long result = 0;
  if (recv(socket_, &result, sizeof result, MSG_WAITALL) != static_cast<ssize_t>(sizeof result)) {
    hung_ = true;  // the worker is gone: nothing more comes from it
    return -EIO;
  }
  return result;
}

long DeviceWorker::Control(unsigned long request, std::span<uint8_t> argument, bool with_argument) {
  if (argument.size() > kSharedBytes) return -EINVAL;
  std::memcpy(shared_, argument.data(), argument.size());
  Request call;
  call.operation = Operation::kControl;
  call.control = request;
  call.with_argument = with_argument;
  long result = Call(call);
  if (result >= 0) std::memcpy(argument.data(), shared_, argument.size());
  return result;
}

void DeviceWorker::Leave(unsigned long request, std::span<const uint8_t> argument, bool with_argument) {
  Request call;
  if (argument.size() > sizeof call.argument) return;
  call.operation = Operation::kControl;
  call.control = request;
  call.with_argument = with_argument;
  call.left = true;
  std::memcpy(call.argument, argument.data(), argument.size());
  // The socket holds it until the worker reads it; a worker already gone misses nothing.
  send(socket_, &call, sizeof call, MSG_NOSIGNAL | MSG_DONTWAIT);
  hung_ = true;
}

long DeviceWorker::ReadAt(uint64_t offset, std::span<uint8_t> data) {
  return MoveInPieces(offset, data.size(), data.data(), nullptr);
}

long DeviceWorker::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  return MoveInPieces(offset, data.size(), nullptr, data.data());
}

long DeviceWorker::MoveInPieces(uint64_t offset, size_t size, uint8_t* read_into, const uint8_t* write_from) {
  size_t moved = 0;
  while (moved < size) {
    Request call;
    call.operation = write_from ? Operation::kWrite : Operation::kRead;
    call.offset = offset + moved;
    call.bytes = std::min(kSharedBytes, size - moved);
    if (write_from) std::memcpy(shared_, write_from + moved, call.bytes);
    long result = Call(call);
    if (result < 0) return moved ? static_cast<long>(moved) : result;
    if (read_into) std::memcpy(read_into + moved, shared_, static_cast<size_t>(result));
    moved += static_cast<size_t>(result);
    if (static_cast<size_t>(result) < call.bytes) break;
  }
  return static_cast<long>(moved);
}

}  // namespace pc
