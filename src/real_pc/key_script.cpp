#include "real_pc/key_script.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "real_pc/dos_calls.h"
#include "real_pc/machine_state.h"
#include "real_pc/real_mode.h"
#include "pc_common/cp437.h"
#include "pc_common/keyboard_layout.h"
#include "pc_common/script.h"

namespace dos {

namespace {

constexpr int kColumns = 80, kRows = 25;

// Empty while no script runs. Feed and PumpKeys use it unchecked, so KeyScriptServes tests it
// first.
std::optional<std::vector<pc::ScriptStep>> steps;
size_t position = 0;
std::vector<pc::BiosKey> keys;  // typed, not yet read
int idle_polls = 0;
std::string screen_path;

// Rows count from 1 and a cell takes two bytes: row 2, column 0 is at offset ((2 - 1) * 80 + 0) *
// 2 = 160.
std::string RowText(int row) {
  std::string text;
  for (int column = 0; column < kColumns; ++column) {
    text += pc::Cp437ToUtf8(FarByte(kVideoSegment, static_cast<uint16_t>(((row - 1) * kColumns + column) * 2)));
  }
  return text;
}

// Rows are searched one at a time, so a text that runs over a row's end is not found.
bool ExpectHolds(const std::string& text) {
  for (int row = 1; row <= kRows; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// What a script that cannot go on says; the screen is written first, then put back.
[[noreturn]] void End(std::string_view why) {
  // RestoreMachine clears the screen, so the dump has to come before it and the message after it.
  WriteScreenFile(why);
  if (!why.empty()) {
    RestoreMachine(true);
    WriteStdout(("TRDKEYS: " + std::string(why) + "\r\n").c_str());
  }
  Exit(why.empty() ? 0 : 1, true);
}

std::string LineReport(const pc::ScriptStep& step, std::string_view what) {
  return "line " + std::to_string(step.line) + ": " + std::string(what);
}

// Takes the script's steps up to the next expect that the screen does not yet show.
void Feed() {
  while (position < steps->size()) {
    const pc::ScriptStep& step = (*steps)[position];
    switch (step.kind) {
      case pc::ScriptStep::Kind::kExpect:
        if (!ExpectHolds(step.text)) return;
        break;
      case pc::ScriptStep::Kind::kKey:
        keys.push_back(step.key);
        break;
      case pc::ScriptStep::Kind::kType:
        for (char c : step.text) keys.push_back(pc::KeyForCharacter(static_cast<uint8_t>(c)));
        break;
      case pc::ScriptStep::Kind::kCtrlBreak: {
        ++position;
        pc::Registers regs;
        RaiseInterrupt(0x1B, &regs);
        keys.push_back({});  // the keyboard BIOS's buffer entry after INT 1Bh
        continue;
      }
      case pc::ScriptStep::Kind::kDisk:
        End(LineReport(step, "disks are changed by hand on a real PC"));
    }
    ++position;
  }
}

// As on the emulated PC: a blocking read, or a third poll after two empty ones with nothing
// done in between, is the program waiting for a key.
void PumpKeys(bool blocking) {
  // Two empty polls raise idle_polls from 0 to 2, so the third poll counts as waiting.
  const bool waiting = blocking || idle_polls > 1;
  Feed();
  if (!keys.empty()) {
    idle_polls = 0;
    return;
  }
  if (!waiting) {
    ++idle_polls;
    return;
  }
  // Feed stops early only at an expect, so the step here has a text to quote.
  if (position < steps->size()) {
    End(LineReport((*steps)[position], "still waiting for \"" + (*steps)[position].text + "\" while the program waits for a key"));
  }
  End("");
}

// The BIOS layout of AX: scan code 1Ch with character 0Dh gives 1C0Dh.
uint16_t KeyWord(const pc::BiosKey& key) { return static_cast<uint16_t>(key.scan << 8 | key.character); }

}  // namespace

void StartKeyScript() {
  const std::string keys_path = EnvironmentValue("TRDKEYS");
  if (keys_path.empty()) return;
  // Read before the script is loaded, so that a script that fails to load still leaves a screen
  // file.
  screen_path = EnvironmentValue("TRDSCREEN");
  std::string text;
  if (!ReadWholeFile(keys_path, &text)) End("cannot read " + keys_path);
  std::string error;
  auto parsed = pc::ParseScript(text, &error);
  if (!parsed) End(error);
  steps = std::move(parsed);
}

bool KeyScriptServes(pc::Registers& regs) {
  if (!steps) return false;
  if (regs.ah() == 0x00) {
    // Returns only with a key in the queue, since otherwise End leaves the program; front() relies
    // on that.
    PumpKeys(true);
    regs.ax = KeyWord(keys.front());
    keys.erase(keys.begin());
  } else if (regs.ah() == 0x01) {
    if (keys.empty()) PumpKeys(false);
    // The zero flag means no key. A key found here stays queued until function 00h takes it.
    regs.set_zero(keys.empty());
    if (!keys.empty()) regs.ax = KeyWord(keys.front());
  } else {
    RaiseInterrupt(0x16, &regs);
  }
  return true;
}

void NoteProgramActivity() { idle_polls = 0; }

void WriteScreenFile(std::string_view why) {
  if (screen_path.empty()) return;
  std::string dump;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = RowText(row);
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    dump += text + "\r\n";
  }
  if (!why.empty()) dump += std::string(why) + "\r\n";
  WriteWholeFile(screen_path, dump);
}

}  // namespace dos
