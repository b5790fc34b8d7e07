// The program as DOS starts it: the guards a DOS program needs, the arguments from the PSP,
// the copier, and the exit code through INT 21h 4Ch.
#include <string>
#include <vector>

#include "real_pc/crt.h"
#include "real_pc/dos_calls.h"
#include "real_pc/key_script.h"
#include "real_pc/real_mode.h"
#include "pc/pc.h"
#include "shell/trackdup_main.h"

extern "C" {
extern char CriticalErrorEntry[];
}

namespace dos {

namespace {

constexpr uint16_t kPspCommandTail = 0x80;  // length byte, then the text up to CR
constexpr uint8_t kBreakVector = 0x1B, kCriticalErrorVector = 0x24;
bool break_saved = false;
uint16_t break_segment = 0, break_offset = 0;

void SetVector(uint8_t number, uint16_t segment, uint16_t offset) {
  pc::Registers regs;
  regs.set_ah(0x25);
  regs.set_al(number);
  regs.ds = segment;
  regs.dx = offset;
  RaiseInterrupt(0x21, &regs);
}

// DOS gives back INT 22h..24h at the end, INT 1Bh is the program's own to restore.
void SaveBreakVector() {
  pc::Registers regs;
  regs.set_ah(0x35);
  regs.set_al(kBreakVector);
  RaiseInterrupt(0x21, &regs);
  break_segment = regs.es;
  break_offset = regs.bx;
  break_saved = true;
}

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

void Exit(uint8_t code) {
  GiveBackEms();
  if (break_saved) SetVector(kBreakVector, break_segment, break_offset);
  pc::Registers regs;
  regs.set_ah(0x4C);
  regs.set_al(code);
  RaiseInterrupt(0x21, &regs);
  for (;;) {
  }
}

void Abort(const char* why) {
  WriteStdout("TRACKDUP: ");
  WriteStdout(why);
  WriteStdout("\r\n");
  Exit(255);
}

}  // namespace dos

extern "C" void DosProgramMain() {
  dos::SaveBreakVector();
  dos::SetVector(dos::kCriticalErrorVector, dos::CodeSegment(), dos::NearOffset(CriticalErrorEntry));
  dos::StartScreen();
  dos::StartKeyScript();
  dos::Exit(static_cast<uint8_t>(TrackdupMain(dos::Arguments())));
}
