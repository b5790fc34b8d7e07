// TEXT[,OPTION]...: a disk, a mount, the script's `disk`.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The fields between single commas; ",," stands for a comma inside a field, so a file name
// may hold one. An empty text gives one empty field.
std::vector<std::string> SplitCommaList(std::string_view text);

}  // namespace pc
