// Giving a finished file a name that no other file has, without a moment in which a file
// that took the name meanwhile could be replaced.
#pragma once
#include <string>

namespace pc {

// Renames `from` to `to` only while nothing has the name `to`: false with errno EEXIST when
// something has it, or another errno when the rename fails.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace pc
