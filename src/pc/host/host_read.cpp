#include "pc/host/host_read.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/host/printable.h"
#include "pc/host/unique_fd.h"

namespace pc {

namespace {

std::optional<std::string> KindRefused(mode_t mode, bool block_devices) {
  if (S_ISREG(mode) || (block_devices && S_ISBLK(mode))) return std::nullopt;
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (a pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "no regular file";
}

// The bytes a block device holds, which fstat does not tell.
std::optional<uint64_t> DeviceBytes(int fd) {
  uint64_t bytes = 0;
  if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) return std::nullopt;
  return bytes;
}

std::string TooBig(const std::string& path, size_t most) {
  return Quoted(path) + " is larger than " + std::to_string(most) + " bytes, more than it can be";
}

}  // namespace

std::optional<std::string> NotReadableAsFile(const std::string& path, bool block_devices) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Quoted(path) + ": " + std::strerror(errno);
  if (std::optional<std::string> kind = KindRefused(info.st_mode, block_devices))
    return Quoted(path) + " is " + *kind + ", not a file";
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ReadHostFile(const std::string& path, const HostReadRules& rules,
                                                 std::string* error) {
  // Told by the name first, so that opening it cannot hang, rewind a tape or wake a watchdog.
  if (std::optional<std::string> refused = NotReadableAsFile(path, rules.block_devices)) {
    *error = *refused;
    return std::nullopt;
  }
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd || fstat(fd.get(), &info) != 0) {
    *error = Quoted(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Swapped for something else between the look and the open.
  if (std::optional<std::string> kind = KindRefused(info.st_mode, rules.block_devices)) {
    *error = Quoted(path) + " is " + *kind + ", not a file";
    return std::nullopt;
  }
  std::optional<uint64_t> size = S_ISBLK(info.st_mode) ? DeviceBytes(fd.get()) : uint64_t(info.st_size);
  if (size && *size > rules.most_bytes) {
    *error = TooBig(path, rules.most_bytes);
    return std::nullopt;
  }
  // The size is a hint only (a file in /proc says 0): read to the end, one byte past the bound.
  std::vector<uint8_t> bytes(size && *size > 0 ? *size + 1 : 4096);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(std::min(bytes.size() * 2, rules.most_bytes + 1));
    ssize_t got = read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = Quoted(path) + " cannot be read: " + std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
    if (have > rules.most_bytes) {
      *error = TooBig(path, rules.most_bytes);
      return std::nullopt;
    }
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace pc
