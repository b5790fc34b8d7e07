/*
 * Writes scattered pieces through a descriptor, and supplies the path, mode and folder steps for
 * replacing a file by rename. Both WriteAll forms share one retry loop, the single span going in
 * as a list of one. SyncFolderOf belongs after the rename, and its failure goes unreported.
 */
#include "pc/host/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace pc {

bool WriteAll(int fd, std::span<const std::span<const uint8_t>> pieces) {
  std::vector<iovec> vectors;
  // Empty pieces are left out: a writev of nothing else returns 0, which the loop below takes for
  // failure.
  for (std::span<const uint8_t> piece : pieces)
    if (!piece.empty()) vectors.push_back({const_cast<uint8_t*>(piece.data()), piece.size()});
  for (size_t next = 0; next < vectors.size();) {
    ssize_t done = writev(fd, vectors.data() + next, static_cast<int>(std::min<size_t>(vectors.size() - next, IOV_MAX)));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    // Past the pieces written whole, then into the one written in part.
    for (size_t left = static_cast<size_t>(done); left > 0;) {
      // With pieces of 4 and 6 bytes and 7 written, the second is left with 3.
      iovec& vector = vectors[next];
      size_t taken = std::min(left, vector.iov_len);
      vector.iov_base = static_cast<uint8_t*>(vector.iov_base) + taken;
      vector.iov_len -= taken;
      left -= taken;
      if (vector.iov_len == 0) ++next;
    }
  }
  return true;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) { return WriteAll(fd, std::span(&bytes, 1)); }

std::string Target(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

mode_t NewFileMode() {
  // The mask can be read only by setting it, so the second call puts it back.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void SyncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  int folder_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    fsync(folder_fd);
    close(folder_fd);
  }
}

}  // namespace pc
