#include "pc/host/file_identity.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <optional>

namespace pc {

namespace {

constexpr unsigned kFloppyMajor = 2;

// The drive a device node reaches: the kernel's floppy nodes of one drive differ in their
// minor's format bits (/dev/fd0 and /dev/fd0u1440 are one drive), other devices do not.
dev_t DriveOf(dev_t device) {
  if (major(device) != kFloppyMajor) return device;
  const unsigned unit = (minor(device) & 3) | ((minor(device) & 0x80) >> 5);
  return makedev(kFloppyMajor, unit);
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// The file whose bytes a loop device reaches: writing one writes the other.
std::optional<FileIdentity> BackingFileOf(const std::string& path, const struct stat& info) {
  if (!S_ISBLK(info.st_mode) || major(info.st_rdev) != LOOP_MAJOR) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  loop_info64 status{};
  const bool bound = ioctl(fd, LOOP_GET_STATUS64, &status) == 0;
  close(fd);
  if (!bound) return std::nullopt;
  return FileIdentity{static_cast<dev_t>(status.lo_device), static_cast<ino_t>(status.lo_inode)};
}

// What the path's bytes are: a file's inode, or the file behind a loop device.
std::optional<FileIdentity> BytesOf(const std::string& path, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return FileIdentity{info.st_dev, info.st_ino};
  return BackingFileOf(path, info);
}

}  // namespace

bool SameFileOrDevice(const std::string& a, const std::string& b) {
  struct stat left {}, right {};
  if (stat(a.c_str(), &left) != 0 || stat(b.c_str(), &right) != 0) return false;
  const bool devices = S_ISBLK(left.st_mode) || S_ISCHR(left.st_mode);
  if (devices && (left.st_mode & S_IFMT) == (right.st_mode & S_IFMT) &&
      DriveOf(left.st_rdev) == DriveOf(right.st_rdev))
    return true;
  if (left.st_dev == right.st_dev && left.st_ino == right.st_ino) return true;
  const std::optional<FileIdentity> left_bytes = BytesOf(a, left), right_bytes = BytesOf(b, right);
  return left_bytes && right_bytes && *left_bytes == *right_bytes;
}

}  // namespace pc
