/*
 * Writes a text to a host path so that a regular file holds either its old content or the whole
 * new one. The text goes to a temporary file that is synced and then renamed over the destination.
 * Devices, pipes and the like are written directly.
 */
#include "pc/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pc {

namespace {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t done = write(fd, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    text.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

// Reads errno, so it must come before any other call that could change it; returns false so that
// callers can pass it on.
bool Fail(std::string* why, const std::string& what) {
  *why = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::string_view text, std::string* why) {
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  // Renaming over a device or pipe would replace it with a plain file, so these are opened and
  // written as they are.
  if (exists && !S_ISREG(info.st_mode)) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Fail(why, "cannot open " + path);
    bool written = WriteAll(fd, text);
    if (!written) Fail(why, "cannot write " + path);
    return close(fd) == 0 && written;
  }
  std::string destination = path;
  if (exists) {
    char* real = realpath(path.c_str(), nullptr);  // a link stays a link; its file gets the text
    if (real != nullptr) destination = real;
    free(real);
  }
  // Beside the destination, because rename works only within one file system.
  std::string temporary = destination + ".writing-XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail(why, "cannot make a temporary file beside " + destination);
  mode_t mode = info.st_mode & 07777;
  if (!exists) {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // mkostemp creates the file with mode 0600, so the old file's mode, or that of a new file, is
  // set here. The data is synced before the rename makes it visible.
  bool written = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0) written = false;
  if (!written || rename(temporary.c_str(), destination.c_str()) != 0) {
    Fail(why, "cannot write " + destination);
    unlink(temporary.c_str());
    return false;
  }
  // The rename is on the disk only once the folder is.
  std::string folder = std::filesystem::path(destination).parent_path().string();
  int folder_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    fsync(folder_fd);
    close(folder_fd);
  }
  return true;
}

}  // namespace pc
