// The files a run writes for the user at its end (screen and colour dumps, the disk report).
#pragma once
#include <string>
#include <string_view>

namespace pc {

// Puts `text` in the file at `path` so that a kill or a full disk half-way leaves the old
// file or the new one, never a torn one: a temporary file beside it (beside the file a
// symlink points to), fsync, rename, fsync of the folder. A device or a pipe (/dev/stdout)
// is written straight. False, and the reason in *why, when the text did not get there whole.
bool WriteOutputFile(const std::string& path, std::string_view text, std::string* why);

}  // namespace pc
