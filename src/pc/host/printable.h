// Text from outside the PC (file names, script lines, option values) made safe to show on
// the user's terminal or in a message on standard error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The length of the valid UTF-8 sequence at the start of `text` (no overlong form, no
// surrogate, nothing past U+10FFFF) and its code point in *code, or 0 when there is none.
size_t Utf8Sequence(std::string_view text, uint32_t* code);

// The text with every byte a terminal could take as a command written as \xHH: the C0
// controls, DEL, the C1 controls and bytes that are not valid UTF-8. A line break is
// escaped too, so one message stays one line; printable UTF-8 is kept as it is.
std::string Printable(std::string_view text);

// A name (a file, a folder, a value given) as every message gives it: in double quotes.
std::string Quoted(std::string_view name);

}  // namespace pc
