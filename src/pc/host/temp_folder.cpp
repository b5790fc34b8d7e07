/*
 * Makes a new folder under the host's temp folder, but first sweeps out folders of the same prefix
 * whose process is gone. The process id written into each name ties the two steps together: the
 * sweep parses it back out and asks the kernel whether that process still exists.
 */
#include "pc/host/temp_folder.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pc {

namespace {

namespace fs = std::filesystem;

// Signal 0 delivers nothing and only tests for the process; EPERM means that it exists under
// another user, so it counts as alive.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// The folders of the prefix that runs killed before they could remove them left behind:
// their names carry the process, which is gone.
void RemoveFoldersOfEndedRuns(const fs::path& temp, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    pid_t pid = 0;
    const char* digits = name.data() + prefix.size();
    auto [after, parse_error] = std::from_chars(digits, name.data() + name.size(), pid);
    // With prefix "x-", the name "x-123-abcdef" gives pid 123 and stops at the dash after it. At
    // the end of a name `after` points at the string's terminating null, which may be read.
    if (parse_error != std::errc() || after == digits || *after != '-' || pid <= 0 || Alive(pid)) continue;
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

std::optional<std::string> MakeTempFolder(const std::string& prefix, std::string* why) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    *why = "no temp folder (TMPDIR): " + ec.message();
    return std::nullopt;
  }
  RemoveFoldersOfEndedRuns(temp, prefix);
  // mkdtemp replaces the X's in place, so this string becomes the name of the folder made.
  std::string pattern = (temp / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = "\"" + temp.string() + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  return pattern;
}

}  // namespace pc
