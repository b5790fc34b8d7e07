// The word a mistyped one was most likely meant to be: "cpoy" is copy.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The candidate closest to `word` in single-letter edits (a swap of two neighbours is one),
// when it is near enough to be what was meant; nothing otherwise.
std::optional<std::string> NearestWord(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace app
