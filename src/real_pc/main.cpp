// The program as DOS starts it: the checks and guards a DOS program needs, the arguments
// from the PSP, the copier, and the exit code through INT 21h 4Ch.
#include <string>
#include <vector>

#include "pc/pc.h"
#include "real_pc/crt.h"
#include "real_pc/dos_calls.h"
#include "real_pc/key_script.h"
#include "real_pc/machine_state.h"
#include "real_pc/real_mode.h"
#include "real_pc/start_checks.h"
#include "shell/trackdup_main.h"

namespace dos {

namespace {

constexpr uint16_t kPspCommandTail = 0x80;  // length byte, then the text up to CR

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  const uint16_t psp = PspSegment;
  const uint8_t length = FarByte(psp, kPspCommandTail);
  std::string word;
  for (uint16_t i = 0; i <= length; ++i) {
    const char c = i < length ? static_cast<char>(FarByte(psp, static_cast<uint16_t>(kPspCommandTail + 1 + i))) : ' ';
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) args.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return args;
}

}  // namespace

// The machine is put back on the way out, where DOS passes at every end (see SaveMachine).
void Exit(uint8_t code, bool clear_screen) {
  if (!clear_screen) KeepLastLinesAtTermination();
  pc::Registers regs;
  regs.set_ah(0x4C);
  regs.set_al(code);
  RaiseInterrupt(0x21, &regs);
  for (;;) {
  }
}

void EndWithMessage(const char* why, uint8_t code) {
  RestoreMachine(true);
  WriteStdout("TRACKDUP: ");
  WriteStdout(why);
  WriteStdout("\r\n");
  Exit(code, true);
}

void Abort(const char* why) { EndWithMessage(why, 255); }

}  // namespace dos

extern "C" void DosProgramMain() {
  dos::RefuseUnsuitableMachine();
  dos::SaveMachine();
  dos::StartScreen();
  dos::StartKeyScript();
  const int code = TrackdupMain(dos::Arguments());
  dos::WriteScreenFile("");
  dos::Exit(static_cast<uint8_t>(code), false);
}
