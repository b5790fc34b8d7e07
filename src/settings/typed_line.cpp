#include "settings/typed_line.h"

#include "pc/pc.h"
#include "shell/screen_kit.h"

std::string PromptAndReadLine(std::string_view prompt, uint8_t echo_foreground) {
  SetColours(colour::kCyan, colour::kBlack);
  WriteAt(kMessageColumn, kPromptRow, prompt);
  SetColours(colour::kCyan, echo_foreground);
  ShowCursor();
  std::string line = pc::ReadLine(255);
  HideCursor();
  return line;
}
