#include "pc/host/file_identity.h"

#include <sys/stat.h>

namespace pc {

bool SameFileOrDevice(const std::string& a, const std::string& b) {
  struct stat left {}, right {};
  if (stat(a.c_str(), &left) != 0 || stat(b.c_str(), &right) != 0) return false;
  const bool devices = S_ISBLK(left.st_mode) || S_ISCHR(left.st_mode);
  if (devices && (left.st_mode & S_IFMT) == (right.st_mode & S_IFMT)) return left.st_rdev == right.st_rdev;
  return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

}  // namespace pc
