// A question on the prompt row answered by a typed line, as every typing dialog asks it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The last column a typed line reaches: the row's own, short of the band's edge at 80.
constexpr int kLastTypedColumn = 79;

// Writes the prompt at column 5 of row 24 in black on cyan, then reads one line echoed in
// `echo_foreground` on cyan up to column 79 (at most 255 characters), with the cursor shown.
std::string PromptAndReadLine(std::string_view prompt, uint8_t echo_foreground);
