// A short text file the user names (a list of disk faults, say), read whole with a bound:
// a FIFO, a device or a huge file is refused rather than waited on or swallowed.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace pc {

// The bytes of the regular file at `path`, at most `max_bytes` of them; nothing and a
// message naming the path when it is no such file, or a larger one.
std::optional<std::string> ReadSmallTextFile(const std::string& path, size_t max_bytes, std::string* error);

}  // namespace pc
