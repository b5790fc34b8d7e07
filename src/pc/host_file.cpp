/*
 * POSIX helpers for writing host files so that partial writes, links, permissions and the folder's
 * own entry are dealt with.
 */
#include "pc/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace pc {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(done));
  }
  return true;
}

std::string Target(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath fails for a file that does not exist yet; the path then comes back unchanged.
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void SyncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  int folder_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    // Best effort: a folder that cannot be opened or synced is not reported.
    fsync(folder_fd);
    close(folder_fd);
  }
}

}  // namespace pc
