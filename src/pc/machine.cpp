/*
 * Emulates a PC around a program that is an ordinary host function: Create builds the parts, Run
 * calls the program, and Shutdown gives the terminal back and removes the temp folders. Interrupts
 * are looked up in the vector table in emulated memory, so a vector the program changes counts
 * from the next call on. Keys from the script and the terminal meet in one queue, which PumpInput
 * fills when INT 16h looks for input. Code deep inside ends a run by throwing, and Run turns that
 * into an exit code.
 */
#include "pc/machine.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pc/cp437.h"

namespace pc {

namespace {

// Set by Run for the length of the program and then put back to what it was, so a run inside
// another gives the outer machine back.
Machine* current_machine = nullptr;

// Memory map of the program's side.
constexpr uint16_t kDataSegment = 0x0050;   // the program's data segment, right after the BIOS data
constexpr uint32_t kDataBytes = 0x4000;
constexpr uint32_t kHeapTop = static_cast<uint32_t>(kHeapEndSegment) << 4;
constexpr uint16_t kRomSegment = 0xF000;    // where the PC's own handlers live
// No code bytes are stored at these addresses; they serve as keys into handlers_.
constexpr uint16_t kProgramCodeSegment = 0x1000;  // host procedures of the program

// How a run ends from deep inside the PC.
struct ProgramTerminated {
  int exit_code;
};
struct ScriptFailed {
  std::string why;
};

constexpr int kColumns = 80, kRows = 25;

constexpr uint8_t kVideoInterrupt = 0x10, kDisketteInterrupt = 0x13, kKeyboardInterrupt = 0x16,
                  kCtrlBreakInterrupt = 0x1B, kDosInterrupt = 0x21, kEmsInterrupt = 0x67;
namespace int10 {
constexpr uint8_t kSetCursorShape = 0x01;
}
namespace int16 {
constexpr uint8_t kReadKey = 0x00, kPeekKey = 0x01;
}

// A steady clock, so a change of the host's time cannot upset the pacing of redraws; it is
// separate from clock_, which may be virtual.
int64_t HostMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

uint32_t MaxFreeMemory() {
  // With the heap ending at A000:0000 this is 655360 - 1280 - 16384 = 637696 bytes.
  return kHeapTop - Memory::Linear(kDataSegment, 0) - kDataBytes;
}

Machine* Machine::Current() { return current_machine; }

// clock_ reads options_, not the moved-from parameter; that works because options_ is declared
// before clock_ in the class and so is initialised first.
Machine::Machine(MachineOptions options)
    : options_(std::move(options)),
      clock_(options_.virtual_clock ? Clock::Virtual(*options_.virtual_clock) : Clock::Host()),
      crt_(std::make_unique<Crt>()) {}

// Does the steps that can fail, which a constructor could not report. An early return destroys the
// half-built machine, so Shutdown must cope with parts that are still null.
std::unique_ptr<Machine> Machine::Create(MachineOptions options, std::string* error) {
  if (options.free_memory > MaxFreeMemory()) {
    *error = "--free-memory: at most " + std::to_string(MaxFreeMemory()) + " bytes fit below A000:0000";
    return nullptr;
  }
  std::unique_ptr<Machine> machine(new Machine(std::move(options)));
  // `options` has been moved from, so everything below reads and completes the machine's own copy.
  MachineOptions& opts = machine->options_;

  // C: is the current folder unless mounted otherwise; D: a private temp folder.
  auto mounted = [&](char letter) {
    for (const Mount& m : opts.mounts)
      if (m.letter == letter) return true;
    return false;
  };
  if (!mounted('C')) opts.mounts.push_back({'C', std::filesystem::current_path().string(), std::nullopt, false});
  if (!mounted('D')) {
    std::string pattern = (std::filesystem::temp_directory_path() / "trackdup-d-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = "cannot make a temp folder for drive D:";
      return nullptr;
    }
    // Noted before the next steps that can fail, so that Shutdown removes the folder in those
    // cases too.
    machine->temp_folders_.push_back(pattern);
    opts.mounts.push_back({'D', pattern, std::nullopt, false});
  }
  machine->dos_ = std::make_unique<DosFiles>(machine->memory_, opts.mounts, 'C');
  machine->drives_ = std::make_unique<DisketteDrives>(machine->memory_, machine->clock_, opts.drive_speed);
  if (!machine->drives_->SetUp(opts.drive_a, opts.drive_b, error)) return nullptr;
  if (opts.ems_pages) machine->ems_ = std::make_unique<EmsManager>(machine->memory_, *opts.ems_pages);

  // The heap: the bytes asked for, ending at A000:0000.
  uint32_t heap_start = (kHeapTop - opts.free_memory) & ~0xFu;
  // Rounding the start down to a paragraph can add up to 15 bytes: for 100 bytes, 655260 becomes
  // 655248 and the block has 112. With no heap asked for, the map stays empty and Allocate returns
  // 0.
  if (heap_start < kHeapTop) machine->free_blocks_[heap_start] = kHeapTop - heap_start;
  machine->SetUpVectors();
  // Each text cell is two bytes, the character and then its attribute; 0x07 is light grey on
  // black.
  for (int i = 0; i < kColumns * kRows; ++i) {
    machine->memory_.SetByte(Memory::Linear(kVideoSegment, static_cast<uint16_t>(2 * i)), ' ');
    machine->memory_.SetByte(Memory::Linear(kVideoSegment, static_cast<uint16_t>(2 * i + 1)), 0x07);
  }
  // Comes last, so that a failure in the steps above leaves the terminal untouched.
  if (opts.terminal) {
    machine->front_end_ = MakeTerminalFrontEnd();
    if (!machine->front_end_) {
      *error = "the terminal cannot show the screen (check TERM), or use --screen none";
      return nullptr;
    }
  }
  return machine;
}

Machine::~Machine() { Shutdown(); }

void Machine::Shutdown() {
  // Reached by an explicit call and again by the destructor; the second time must do nothing.
  if (shut_down_) return;
  shut_down_ = true;
  if (front_end_) front_end_->Restore();
  if (!options_.dump_screen_path.empty()) {
    std::ofstream dump(options_.dump_screen_path, std::ios::binary);
    // Full 80-column rows go to the file, without the trimming that ScreenText does.
    for (int row = 1; row <= kRows; ++row) dump << RowText(row) << '\n';
  }
  if (drives_) drives_->Shutdown();
  // Let go before the folders its mounts point to are deleted. From here on dos() must not be
  // called, while the screen can still be read.
  dos_.reset();
  for (const std::string& folder : temp_folders_) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

void Machine::SetUpVectors() {
  // A vector takes four bytes, offset first and then segment, so INT 13h has its offset at 0x4C
  // and its segment at 0x4E. A null service sets the vector but registers no handler.
  auto install = [&](uint8_t number, uint16_t segment, uint16_t offset, std::function<void(Registers&)> service) {
    memory_.SetWord(number * 4u, offset);
    memory_.SetWord(number * 4u + 2, segment);
    if (service) handlers_[Memory::Linear(segment, offset)] = std::move(service);
  };
  // Every vector first points at an IRET in the ROM: raising it does nothing.
  for (int n = 0; n < 256; ++n) install(static_cast<uint8_t>(n), kRomSegment, 0xFF53, nullptr);
  // These handlers capture `this`, which stays valid because a machine cannot be copied or moved.
  install(kVideoInterrupt, kRomSegment, 0xF065, [this](Registers& r) { Bios10(r); });
  install(kDisketteInterrupt, kRomSegment, 0xEC59, [this](Registers& r) { drives_->Interrupt13(r); });
  install(kKeyboardInterrupt, kRomSegment, 0xE82E, [this](Registers& r) { Bios16(r); });
  install(kDosInterrupt, kRomSegment, 0x1460, [this](Registers& r) { Dos21(r); });
  // The PC's own Ctrl-Break: ends the program, as DOS would on the next check.
  install(kCtrlBreakInterrupt, kRomSegment, 0xFF00, [](Registers&) { throw ProgramTerminated{130}; });
  // Without a manager, INT 67h keeps pointing at the IRET and leaves the registers as they are.
  if (ems_) {
    install(kEmsInterrupt, EmsManager::kDeviceSegment, EmsManager::kEntryOffset,
            [this](Registers& r) { ems_->Interrupt67(r); });
  }
}

void Machine::Interrupt(uint8_t number, Registers& regs) {
  // Any interrupt other than the keyboard's counts as work, so the run of empty polls starts
  // again.
  if (number != kKeyboardInterrupt) idle_polls_ = 0;
  // Counted before the handler runs, because that may change AH or throw. INT 13h with AH = 02h
  // has the key 0x1302.
  ++interrupt_counts_[static_cast<uint16_t>(number << 8 | regs.ah())];
  uint16_t offset = memory_.Word(number * 4u);
  uint16_t segment = memory_.Word(number * 4u + 2);
  // The linear address is the key, so different segment:offset pairs for the same place find the
  // same handler. An address with no handler does nothing.
  auto handler = handlers_.find(Memory::Linear(segment, offset));
  if (handler != handlers_.end()) handler->second(regs);
}

uint64_t Machine::InterruptCount(uint8_t number, uint8_t ah) const {
  auto found = interrupt_counts_.find(static_cast<uint16_t>(number << 8 | ah));
  return found == interrupt_counts_.end() ? 0 : found->second;
}

FarPtr Machine::AddressOf(InterruptHandler handler) {
  // A handler keeps the address it first got, so asking again uses up no room and gives an equal
  // pointer.
  auto known = program_handlers_.find(handler);
  if (known != program_handlers_.end()) return known->second;
  FarPtr address = MakeFarPtr(kProgramCodeSegment, next_handler_offset_);
  // At 16 bytes apart, the 64 KB segment has room for 4096 handlers.
  next_handler_offset_ = static_cast<uint16_t>(next_handler_offset_ + 16);
  handlers_[Memory::Linear(kProgramCodeSegment, FarOffset(address))] = handler;
  program_handlers_[handler] = address;
  return address;
}

// First fit over paragraph-aligned free blocks.
FarPtr Machine::Allocate(uint32_t bytes) {
  // Whole paragraphs keep each block's start expressible as a segment with offset 0: 17 bytes take
  // 32, and a request for 0 takes 16 so that it still gets an address of its own.
  uint32_t size = (bytes + 15) & ~0xFu;
  if (size == 0) size = 16;
  for (auto it = free_blocks_.begin(); it != free_blocks_.end(); ++it) {
    if (it->second < size) continue;
    uint32_t start = it->first;
    uint32_t left = it->second - size;
    // Erasing invalidates `it`, which is why start and left are read first. The block comes from
    // the low end, and the rest goes back under its new start.
    free_blocks_.erase(it);
    if (left > 0) free_blocks_[start + size] = left;
    return MakeFarPtr(static_cast<uint16_t>(start >> 4), 0);
  }
  return 0;
}

void Machine::Free(FarPtr block, uint32_t bytes) {
  uint32_t start = Memory::Linear(FarSegment(block), FarOffset(block));
  // Must round exactly as Allocate does: no size is stored with a block, so the caller has to pass
  // the one it asked for.
  uint32_t size = (bytes + 15) & ~0xFu;
  if (size == 0) size = 16;
  auto [it, inserted] = free_blocks_.emplace(start, size);
  if (!inserted) return;  // freeing a block twice: keep the heap as it is
  // Joins with the following block first, then with the one before. If 0x20000 and 0x20020 are
  // free with 16 bytes each, freeing 16 bytes at 0x20010 first makes 32 bytes there, then 48 at
  // 0x20000. Without this, first fit would miss room that is split over neighbours.
  auto next = std::next(it);
  if (next != free_blocks_.end() && it->first + it->second == next->first) {
    it->second += next->second;
    free_blocks_.erase(next);
  }
  if (it != free_blocks_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      free_blocks_.erase(it);
    }
  }
}

// The sum over all free blocks; a single Allocate of that many bytes can still fail when they are
// not in one piece.
uint32_t Machine::HeapFreeBytes() const {
  uint32_t total = 0;
  for (const auto& [start, size] : free_blocks_) total += size;
  return total;
}

// Hands out the data segment from the bottom up and has no way to give a block back. Returns 0
// when the rest is too small.
FarPtr Machine::StaticData(uint16_t bytes) {
  uint32_t size = (bytes + 15u) & ~0xFu;
  if (data_used_ + size > kDataBytes) return 0;
  FarPtr block = MakeFarPtr(static_cast<uint16_t>(kDataSegment + data_used_ / 16), 0);
  data_used_ += size;
  return block;
}

void Machine::Bios10(Registers& regs) {
  if (regs.ah() == int10::kSetCursorShape) {
    crt_->cursor_start = regs.ch();
    crt_->cursor_end = regs.cl();
  }
}

// The default shape, 0x0D to 0x0F, is visible; a start of 0x20 hides the cursor.
bool Machine::cursor_visible() const {
  // Bit 5 of the start line, or a start after the end, hides the cursor.
  return (crt_->cursor_start & 0x20) == 0 && (crt_->cursor_start & 0x1F) <= (crt_->cursor_end & 0x1F);
}

void Machine::Bios16(Registers& regs) {
  switch (regs.ah()) {
    case int16::kReadKey:
      // Returns only once a key is queued and otherwise throws, so front() below is valid.
      PumpInput(true);
      // The scan code goes to AH and the character to AL: scan 0x1E with 'a' gives 0x1E61.
      regs.ax = static_cast<uint16_t>(keyboard_.front().scan << 8 | keyboard_.front().character);
      keyboard_.pop_front();
      break;
    case int16::kPeekKey:
      // A peek leaves the key in the queue for the next read. The zero flag tells whether there
      // was one, and AX is left alone when there was none.
      if (keyboard_.empty()) PumpInput(false);
      if (keyboard_.empty()) {
        regs.set_zero(true);
      } else {
        regs.set_zero(false);
        regs.ax = static_cast<uint16_t>(keyboard_.front().scan << 8 | keyboard_.front().character);
      }
      break;
    default:
      break;
  }
}

void Machine::Dos21(Registers& regs) {
  switch (regs.ah()) {
    case int21::kSetVector:
      // Writes the same table that Interrupt reads, so the new handler is in force at once.
      memory_.SetWord(regs.al() * 4u, regs.dx);
      memory_.SetWord(regs.al() * 4u + 2, regs.ds);
      break;
    case int21::kGetVector:
      regs.bx = memory_.Word(regs.al() * 4u);
      regs.es = memory_.Word(regs.al() * 4u + 2);
      break;
    case int21::kGetTime: {
      TimeOfDay now = clock_.Now();
      regs.set_ch(now.hour);
      regs.set_cl(now.minute);
      regs.set_dh(now.second);
      regs.set_dl(now.hundredths);
      break;
    }
    default:
      // What is not about vectors or the time goes to the DOS files; a function they do not know
      // either comes back with carry set.
      if (!dos_->Interrupt21(regs)) {
        regs.ax = 0x0001;  // invalid function
        regs.set_carry(true);
      }
      break;
  }
}

// --- keyboard input: the script, the terminal -------------------------------------------

bool Machine::ExpectHolds(const std::string& text) const {
  for (int row = 1; row <= kRows; ++row) {
    // Rows are searched one by one, so a text that runs over the end of a row is not found.
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Goes through the steps until an expect does not hold yet. Keys between two expects are therefore
// queued all at once, ahead of the program reading them.
bool Machine::FeedScript() {
  if (!options_.script) return false;
  const std::vector<ScriptStep>& steps = *options_.script;
  bool fed = false;
  while (script_pos_ < steps.size()) {
    const ScriptStep& step = steps[script_pos_];
    if (step.kind == ScriptStep::Kind::kExpect) {
      // The position stays on this step, so the next call tests it again against the screen of
      // that moment.
      if (!ExpectHolds(step.text)) break;
    } else if (step.kind == ScriptStep::Kind::kKey) {
      keyboard_.push_back(step.key);
    } else if (step.kind == ScriptStep::Kind::kType) {
      for (char c : step.text) keyboard_.push_back(KeyForCharacter(static_cast<uint8_t>(c)));
    } else if (step.kind == ScriptStep::Kind::kCtrlBreak) {
      // Moved on before the event, because a handler may throw or read keys and so come back into
      // FeedScript, which would otherwise run this step again.
      ++script_pos_;
      HandleEvent({HostEvent::Kind::kCtrlBreak, {}});
      fed = true;
      continue;
    } else if (step.kind == ScriptStep::Kind::kDisk) {
      std::optional<DiskSpec> disk;
      std::string error;
      // A step with no text skips the parsing and hands Insert no disk.
      if (!step.text.empty()) {
        disk = ParseDiskSpec(step.text, &error);
        if (!disk) FailScript("line " + std::to_string(step.line) + ": " + error);
      }
      if (!drives_->Insert(step.drive, disk, &error)) FailScript("line " + std::to_string(step.line) + ": " + error);
    }
    ++script_pos_;
    fed = true;
  }
  return fed;
}

void Machine::HandleEvent(const HostEvent& event) {
  switch (event.kind) {
    case HostEvent::Kind::kKey:
      keyboard_.push_back(event.key);
      break;
    case HostEvent::Kind::kCtrlBreak: {
      Registers regs;
      // Goes through the vector, so a program that has put its own handler there gets the
      // Ctrl-Break; the PC's own handler ends the run with status 130.
      Interrupt(kCtrlBreakInterrupt, regs);
      break;
    }
    case HostEvent::Kind::kNextDiskA:
      drives_->InsertNextInLine(0);
      break;
    case HostEvent::Kind::kNextDiskB:
      drives_->InsertNextInLine(1);
      break;
  }
}

// With blocking set, returns only when a key is queued, or throws. Otherwise it looks once and may
// return with the queue empty, counting that in idle_polls_.
void Machine::PumpInput(bool blocking) {
  // A third poll after two empty ones, with nothing done in between, is a program waiting;
  // two polls in a row are a program's own step (a copy polls twice per EMS track).
  bool waiting = blocking || idle_polls_ > 1;
  for (;;) {
    FeedScript();
    if (!keyboard_.empty()) {
      idle_polls_ = 0;
      return;
    }
    if (!front_end_) {
      if (!waiting) {
        // The first empty poll makes the count 1 and the second 2; a third then finds it above 1
        // and is treated as waiting, which fails a run without a screen instead of letting it spin
        // for ever.
        ++idle_polls_;
        return;
      }
      const auto& steps = options_.script;
      // FeedScript has just run, and an expect that does not hold is the only step it stops at, so
      // that is the step left here.
      if (steps && script_pos_ < steps->size()) {
        FailScript("line " + std::to_string((*steps)[script_pos_].line) + ": still waiting for \"" +
                   (*steps)[script_pos_].text + "\" while the program waits for a key");
      }
      FailScript(steps ? "the program waits for a key and the script has ended"
                       : "the program waits for a key, and with no screen only a script (--script) gives keys");
    }
    // An expect still pending does not end the run here, as it does without a terminal, since the
    // user can still press a key.
    if (options_.script && script_pos_ >= options_.script->size() && waiting) {
      FailScript("the program waits for a key and the script has ended");
    }
    // The terminal: draw, then look for a key; a waiting program is served every 16 ms.
    Present(blocking);
    // A program that polls in a loop also gets the 16 ms, which keeps it from using up the host's
    // processor.
    auto event = front_end_->WaitEvent(waiting ? 16 : 0);
    if (event) HandleEvent(*event);
    if (!keyboard_.empty()) {
      idle_polls_ = 0;
      return;
    }
    if (!blocking) {
      ++idle_polls_;
      return;
    }
  }
}

void Machine::FailScript(const std::string& why) { throw ScriptFailed{why}; }

std::string Machine::DriveStatus() const { return drives_->Describe(0) + "\n" + drives_->Describe(1); }

void Machine::Present(bool force) {
  if (!front_end_) return;
  int64_t now = HostMs();
  // Limits unforced redraws to about 60 a second.
  if (!force && now - last_present_ms_ < 16) return;
  last_present_ms_ = now;
  ScreenView view;
  view.video = memory_.Raw(Memory::Linear(kVideoSegment, 0));
  view.cursor_column = crt_->column;
  view.cursor_row = crt_->row;
  view.cursor_visible = cursor_visible();
  view.drive_status = DriveStatus();
  front_end_->Present(view);
}

uint8_t Machine::ReadKey() {
  // A key without a character takes two calls: for scan 0x3B with character 0 the first returns 0
  // and the second 0x3B. The stored code must go out before a new key is asked for.
  if (crt_->pending_scan != 0) {
    uint8_t scan = crt_->pending_scan;
    crt_->pending_scan = 0;
    return scan;
  }
  Registers regs;
  regs.set_ah(int16::kReadKey);
  // Raised as an interrupt and not called directly, so that a handler the program has put on INT
  // 16h is used and the call is counted.
  Interrupt(kKeyboardInterrupt, regs);
  if (regs.al() == 0 || regs.al() == 0xE0) {
    crt_->pending_scan = regs.ah();
    return 0;
  }
  return regs.al();
}

void Machine::SetTone(bool on) {
  if (front_end_) front_end_->Tone(on);
}

void Machine::SpendTime(uint32_t milliseconds) {
  // Comes first, so that recent output can reach the screen before the time is spent.
  Present(false);
  clock_.Spend(milliseconds);
}

// --- the screen as text -----------------------------------------------------------------

uint8_t Machine::CellCharacter(int column, int row) const {
  // Columns and rows count from 1 and are not checked here. Column 3 of row 2 is cell 82, at
  // offset 164.
  return memory_.Byte(Memory::Linear(kVideoSegment, static_cast<uint16_t>(((row - 1) * kColumns + column - 1) * 2)));
}

uint8_t Machine::CellAttribute(int column, int row) const {
  return memory_.Byte(
      Memory::Linear(kVideoSegment, static_cast<uint16_t>(((row - 1) * kColumns + column - 1) * 2 + 1)));
}

std::string Machine::RowText(int row) const {
  std::string text;
  // A character can take several bytes in UTF-8, so the length of the result is not the number of
  // columns.
  for (int column = 1; column <= kColumns; ++column) text += Cp437ToUtf8(CellCharacter(column, row));
  return text;
}

std::string Machine::ScreenText() const {
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = RowText(row);
    size_t end = text.find_last_not_of(' ');
    rows.push_back(end == std::string::npos ? "" : text.substr(0, end + 1));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

RunResult Machine::Run(const Program& program, const std::vector<std::string>& args) {
  RunResult result;
  Machine* previous = current_machine;
  current_machine = this;
  try {
    result.exit_code = program(args);
  } catch (const ProgramTerminated& end) {
    result.exit_code = end.exit_code;
  } catch (const ScriptFailed& failure) {
    result.exit_code = 3;
    result.script_failed = true;
    result.failure = failure.why;
  }
  // Forced, so that the last output is drawn even within 16 ms of the previous redraw.
  Present(true);
  current_machine = previous;
  return result;
}

}  // namespace pc
