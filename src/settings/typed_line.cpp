#include "settings/typed_line.h"

#include <algorithm>

#include "pc/pc.h"
#include "shell/screen_kit.h"

std::string PromptAndReadLine(std::string_view prompt, uint8_t echo_foreground) {
  SetColours(colour::kCyan, colour::kBlack);
  WriteAt(kMessageColumn, kPromptRow, prompt);
  SetColours(colour::kCyan, echo_foreground);
  ShowCursor();
  // The line ends where its row does: an echo that wrapped would reach the cell whose write
  // scrolls the screen, and column 80 keeps the band colour that clearing the row leaves.
  const int room = kLastTypedColumn - pc::CursorColumn() + 1;
  std::string line = pc::ReadLine(std::min(255, std::max(room, 0)));
  HideCursor();
  return line;
}
