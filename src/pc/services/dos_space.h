// The space used on size-limited drives: each drive's files counted once, when a write
// first needs it, and then kept up to date with every change the DOS makes there.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <map>

#include "pc/services/dos_names.h"

namespace pc {

class DosSpace {
 public:
  // Bytes of the regular files on the drive, each file once however many names it has.
  uint64_t Used(const Mount& mount);
  // How many of `count` bytes written at `position` of a file of `size` bytes fit.
  size_t Fitting(const Mount& mount, uint64_t position, uint64_t size, size_t count);
  // A file on the drive grew or shrank from `before` to `after` bytes.
  void Resized(const Mount& mount, uint64_t before, uint64_t after);
  // A file is gone from the drive (the space is free only when it was its last name).
  void Removed(const Mount& mount, const struct stat& st);

 private:
  std::map<char, uint64_t> used_;  // by drive letter, once counted
};

}  // namespace pc
