/*
 * Turns the text of option values into numbers, clock times and file contents, and tries output
 * files before the run needs them. The parsers tell of a bad value by false or nothing and leave
 * the wording to the caller; the two file functions give the reason in `why`.
 */
#include "app/options/option_values.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/host_read.h"

namespace app {

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
  // Ten digits come to 9,999,999,999 at most, so the sum below cannot overflow 64 bits before it
  // is held against `max`.
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max;
}

std::optional<std::pair<int, int>> ParseRange(const std::string& text, uint64_t max) {
  const size_t dash = text.find('-');
  uint64_t first = 0, last = 0;
  // The first dash splits, so "5-" and "1-2-3" fail on their second half. The casts below need a
  // `max` that fits an int.
  if (dash == std::string::npos || !ParseNumber(text.substr(0, dash), max, first) ||
      !ParseNumber(text.substr(dash + 1), max, last)) {
    return std::nullopt;
  }
  return std::pair{static_cast<int>(first), static_cast<int>(last)};
}

bool ParseClock(const std::string& text, std::optional<pc::TimeOfDay>& clock) {
  if (text == "host") {
    clock.reset();
    return true;
  }
  if (text == "virtual") {
    clock = pc::TimeOfDay{12, 0, 0, 0};
    return true;
  }
  const std::string prefix = "virtual=";
  if (text.rfind(prefix, 0) != 0) return false;
  std::string hms = text.substr(prefix.size());
  uint64_t h = 0, m = 0, s = 0;
  // The fixed places make the cuts below valid: "09:05:00" passes, "9:05:00" is one character
  // short.
  if (hms.size() != 8 || hms[2] != ':' || hms[5] != ':') return false;
  if (!ParseNumber(hms.substr(0, 2), 23, h) || !ParseNumber(hms.substr(3, 2), 59, m) ||
      !ParseNumber(hms.substr(6, 2), 59, s)) {
    return false;
  }
  clock = pc::TimeOfDay{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), 0};
  return true;
}

// A new file is made and removed again, an existing one opened for writing and closed.
bool CanWriteFile(const std::string& path, std::string& why) {
  // With O_EXCL, success means that this call made the file, so the unlink cannot remove one that
  // was there before.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    unlink(path.c_str());
    return true;
  }
  // Without O_TRUNC the contents stay, and O_NONBLOCK keeps a named pipe that has no reader from
  // blocking the open.
  if (errno == EEXIST) fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  why = "cannot write \"" + path + "\": " + std::strerror(errno);
  return false;
}

std::optional<std::string> ReadScriptFile(const std::string& path, std::string& why) {
  std::optional<std::vector<uint8_t>> bytes = pc::ReadHostFile(path, {}, &why);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace app
