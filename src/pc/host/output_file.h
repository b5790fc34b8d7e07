// The files a run writes for the user at its end (screen and colour dumps, the disk report).
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace pc {

// Puts `text` in the file at `path` so that a kill or a full disk half-way leaves the old
// file or the new one, never a torn one: a temporary file beside it (beside the file a
// symlink points to), fsync, rename, fsync of the folder. A device or a pipe (/dev/stdout)
// is written straight. False, and the reason in *why, when the text did not get there whole.
bool WriteOutputFile(const std::string& path, std::string_view text, std::string* why);

// The same for a text made as it is written: `pieces` hands each piece in turn to the
// function it is given, which says false when a piece could not be written, and says
// itself whether it got all of its text there.
using PutPiece = std::function<bool(std::string_view piece)>;
bool WriteOutputFileInPieces(const std::string& path, const std::function<bool(const PutPiece&)>& pieces,
                             std::string* why);

}  // namespace pc
