// The emulated PC: memory, interrupt vectors, BIOS, DOS, EMS, drives, screen and keyboard.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/disk/diskette_drives.h"
#include "pc/dos_files.h"
#include "pc/ems_manager.h"
#include "pc/front_end.h"
#include "pc/keyboard_layout.h"
#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/registers.h"
#include "pc/script.h"

namespace pc {

struct MachineOptions {
  std::vector<DiskSpec> drive_a, drive_b;
  std::vector<Mount> mounts;  // C: and D: are added when missing
  std::optional<uint16_t> ems_pages = 64;  // nothing: no manager at all
  uint32_t free_memory = 566000;
  bool terminal = false;  // the ncursesw screen; headless otherwise
  std::optional<std::vector<ScriptStep>> script;
  std::string dump_screen_path;
  std::optional<TimeOfDay> virtual_clock;  // nothing: the host clock
  DriveSpeed drive_speed = DriveSpeed::kInstant;
};

// The largest --free-memory: what lies between the program's data and A000:0000.
uint32_t MaxFreeMemory();

struct RunResult {
  int exit_code = 0;
  bool script_failed = false;
  std::string failure;  // why the script failed
};

class Machine {
 public:
  using Program = std::function<int(const std::vector<std::string>&)>;

  // Nothing and a message in *error when a disk cannot be opened or the options clash.
  static std::unique_ptr<Machine> Create(MachineOptions options, std::string* error);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs a DOS program on this PC. One run at a time; the PC stays inspectable afterwards.
  RunResult Run(const Program& program, const std::vector<std::string>& args);
  // Restores the terminal (if any) and writes the screen dump file; done by the destructor too.
  void Shutdown();

  // The 25 text rows, trailing blanks cut, trailing blank rows left out, as UTF-8.
  std::string ScreenText() const;
  std::string RowText(int row) const;  // one row of 80 characters, as UTF-8
  uint8_t CellCharacter(int column, int row) const;
  uint8_t CellAttribute(int column, int row) const;
  bool cursor_visible() const;

  Memory& memory() { return memory_; }
  DisketteDrives& drives() { return *drives_; }
  DosFiles& dos() { return *dos_; }
  EmsManager* ems() { return ems_.get(); }
  Clock& clock() { return clock_; }
  // How often INT number was raised with this AH since the PC started.
  uint64_t InterruptCount(uint8_t number, uint8_t ah) const;

  // The services behind the free functions of pc.h.
  void Interrupt(uint8_t number, Registers& regs);
  FarPtr AddressOf(InterruptHandler handler);
  FarPtr Allocate(uint32_t bytes);
  void Free(FarPtr block, uint32_t bytes);
  uint32_t HeapFreeBytes() const;
  FarPtr StaticData(uint16_t bytes);
  // The text facility's state: cursor, colours, cursor shape, the pending scan code.
  struct Crt {
    int column = 1, row = 1;
    uint8_t attribute = 0x07;
    uint8_t cursor_start = 0x0D, cursor_end = 0x0F;
    uint8_t pending_scan = 0;  // the second read of a key without a character
  };
  Crt& crt() { return *crt_; }
  uint8_t ReadKey();
  void NoteOutput() { idle_polls_ = 0; }
  void SetTone(bool on);
  void SpendTime(uint32_t milliseconds);

  static Machine* Current();

 private:
  explicit Machine(MachineOptions options);
  void SetUpVectors();
  void Bios10(Registers& regs);
  void Bios16(Registers& regs);
  void Dos21(Registers& regs);
  // Runs the script's steps whose expects hold; true when keys or events arrived.
  bool FeedScript();
  bool ExpectHolds(const std::string& text) const;
  void HandleEvent(const HostEvent& event);
  // Waits for keyboard input; blocking: until a key is there (or the script fails).
  void PumpInput(bool blocking);
  [[noreturn]] void FailScript(const std::string& why);
  void Present(bool force);
  std::string DriveStatus() const;

  MachineOptions options_;
  Memory memory_;
  Clock clock_;
  std::unique_ptr<DisketteDrives> drives_;
  std::unique_ptr<DosFiles> dos_;
  std::unique_ptr<EmsManager> ems_;
  std::unique_ptr<FrontEnd> front_end_;
  std::unique_ptr<Crt> crt_;
  std::map<uint32_t, std::function<void(Registers&)>> handlers_;  // by linear address
  std::map<InterruptHandler, FarPtr> program_handlers_;
  uint16_t next_handler_offset_ = 0;
  std::map<uint32_t, uint32_t> free_blocks_;  // linear start -> bytes (paragraph multiples)
  uint32_t data_used_ = 0;
  std::deque<BiosKey> keyboard_;
  size_t script_pos_ = 0;
  int idle_polls_ = 0;
  int64_t last_present_ms_ = 0;
  std::map<uint16_t, uint64_t> interrupt_counts_;
  std::vector<std::string> temp_folders_;  // removed at shutdown
  bool shut_down_ = false;
};

}  // namespace pc
