// Readers of option values that more than one option takes: numbers, the clock, a file
// written at the end, a file read at the start.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "pc/services/clock.h"

namespace app {

// An output file named so is standard output.
inline constexpr const char* kStandardOutput = "-";

// Decimal digits only, at most `max`.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value);

// FIRST-LAST, two numbers of at most `max`.
std::optional<std::pair<int, int>> ParseRange(const std::string& text, uint64_t max);

// host (nothing), virtual (noon) or virtual=HH:MM:SS.
bool ParseClock(const std::string& text, std::optional<pc::TimeOfDay>& clock);

// Whether the file can be written when the run ends, learnt without changing it.
bool CanWriteFile(const std::string& path, std::string& why);

// The whole of a script file, or nothing and the reason.
std::optional<std::string> ReadScriptFile(const std::string& path, std::string& why);

}  // namespace app
