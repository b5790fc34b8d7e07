// A question on the prompt row answered by a typed line, as every typing dialog asks it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Writes the prompt at column 5 of row 24 in black on cyan, then reads one line of at most
// 255 characters echoed in `echo_foreground` on cyan, with the cursor shown while typing.
std::string PromptAndReadLine(std::string_view prompt, uint8_t echo_foreground);
