// A program on the PC's library alone: if the PC needed the command's code or the copier's,
// this would not link. It writes a word on the PC's screen and prints the screen's text.
#include <iostream>
#include <string>

#include "pc/emulated_pc.h"
#include "pc/pc.h"

int main() {
  std::string error;
  auto emulated_pc = pc::EmulatedPc::Create(pc::PcOptions{}, &error);
  if (!emulated_pc) {
    std::cerr << error << "\n";
    return 1;
  }
  pc::RunResult result = emulated_pc->Run(
      [](const std::vector<std::string>&) {
        pc::WriteText("HELLO");
        return 0;
      },
      {});
  emulated_pc->Shutdown();
  std::cout << emulated_pc->video().ScreenText();
  return result.exit_code;
}
