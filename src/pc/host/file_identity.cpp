#include "pc/host/file_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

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

}  // namespace

bool SameFileOrDevice(const std::string& a, const std::string& b) {
  struct stat left {}, right {};
  if (stat(a.c_str(), &left) != 0 || stat(b.c_str(), &right) != 0) return false;
  const bool devices = S_ISBLK(left.st_mode) || S_ISCHR(left.st_mode);
  if (devices && (left.st_mode & S_IFMT) == (right.st_mode & S_IFMT)) return DriveOf(left.st_rdev) == DriveOf(right.st_rdev);
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

}  // namespace pc
