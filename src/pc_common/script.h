// The script input: keys typed the way a person would, each step waiting for the screen.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "pc_common/keyboard_layout.h"

namespace pc {

struct ScriptStep {
  enum class Kind { kExpect, kKey, kCtrlBreak, kType, kDisk };
  Kind kind = Kind::kKey;
  int line = 0;
  std::string text;  // expect: the text; type: the characters; disk: the path ("" = none)
  BiosKey key;       // key
  int drive = 0;     // disk: 0 = A:, 1 = B:
};

// Parses a whole script; nothing and "line N: what is wrong" in *error on a syntax error.
std::optional<std::vector<ScriptStep>> ParseScript(const std::string& text, std::string* error);

}  // namespace pc
