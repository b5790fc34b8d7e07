#include "pc/host/small_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "pc/host/printable.h"
#include "pc/host/unique_fd.h"

namespace pc {

std::optional<std::string> ReadSmallTextFile(const std::string& path, size_t max_bytes, std::string* error) {
  // Not blocking: opening a FIFO with no writer would wait for one.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd || fstat(fd.get(), &info) != 0) {
    *error = Quoted(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = Quoted(path) + " is not a file";
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = Quoted(path) + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) return text;
    // The size fstat gave may grow while it is read: the bound is on what comes.
    if (text.size() + static_cast<size_t>(got) > max_bytes) {
      *error = Quoted(path) + " is larger than " + std::to_string(max_bytes) + " bytes";
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace pc
