/*
 * Asks the kernel for, or about, a write lock whose zero start and length cover the whole file,
 * however far it grows.
 */
#include "pc/host/host_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace pc {

bool LockForWriting(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

bool LockedByAnotherWriter(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The kernel sets l_type to F_UNLCK when nothing conflicts.
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace pc
