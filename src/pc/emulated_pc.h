// The emulated PC: builds its services, runs a DOS program on them and tears them down.
// Each service owns its state and its interrupt vector; this only holds them together.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/services/clock.h"
#include "pc/disk/diskette_drives.h"
#include "pc/services/dos.h"
#include "pc/services/ems_manager.h"
#include "pc/front_end/front_end.h"
#include "pc/core/heap.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/services/keyboard.h"
#include "pc/core/memory.h"
#include "pc/run_loop.h"
#include "pc_common/script.h"
#include "pc/script_runner.h"
#include "pc/services/video.h"
#include "pc/core/wait_watch.h"

namespace pc {

struct PcOptions {
  std::vector<DiskSpec> drive_a, drive_b;
  std::vector<Mount> mounts;  // C: and D: are added when missing
  std::vector<std::string> temp_folders;  // the run's own host folders, removed with D:'s at shutdown
  std::optional<uint16_t> ems_pages = 64;  // nothing: no manager at all
  uint16_t ems_frame_segment = kEmsFrameSegment;
  uint32_t free_memory = 566000;           // more than Heap::MaxFreeBytes() is that much
  bool terminal = false;  // the ncursesw screen; headless otherwise
  bool ctrl_c_raises_sigint = false;  // on the screen, Ctrl-C ends the process, not the PC's Ctrl-Break
  std::optional<std::vector<ScriptStep>> script;
  ScriptHooks script_hooks;  // with a script only
  std::string dump_screen_path;
  std::string dump_colours_path;  // the attribute of every cell, in hex
  std::optional<TimeOfDay> virtual_clock;  // nothing: the host clock
  DriveSpeed drive_speed = DriveSpeed::kInstant;
  bool keep_disk_requests = false;  // every INT 13h request in the log, for a report; else only its totals
};

class EmulatedPc {
 public:
  using Program = RunLoop::Program;

  // What Create could not set up, for a caller that tells it in its own words.
  enum class Refused { kOther, kDriveA, kDriveB, kTerminal };

  // Nothing and a message in *error when a disk cannot be opened, the terminal cannot show
  // the screen or the host refuses what the PC needs; what was refused goes to *refused.
  static std::unique_ptr<EmulatedPc> Create(PcOptions options, std::string* error, Refused* refused = nullptr);
  ~EmulatedPc();
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  // Runs a DOS program on this PC. One run at a time; the PC stays inspectable afterwards.
  RunResult Run(const Program& program, const std::vector<std::string>& args);
  // Restores the terminal (if any), writes the screen dump files, saves and closes the
  // disks and files; done by the destructor too.
  void Shutdown();
  // After Shutdown: the dump files that could not be written.
  const std::vector<std::string>& unwritten_dumps() const { return unwritten_dumps_; }

  // The PC whose program is running: what the free functions of pc.h work on.
  static EmulatedPc& Running();

  Memory& memory() { return memory_; }
  InterruptVectors& vectors() { return vectors_; }
  Heap& heap() { return heap_; }
  Video& video() { return video_; }
  const Video& video() const { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  Dos& dos() { return *dos_; }
  DisketteDrives& drives() { return *drives_; }
  EmsManager* ems() { return ems_.get(); }  // null without a manager
  Clock& clock() { return clock_; }

  // The text facility's tone and delay.
  void Tone(bool on);
  void SpendTime(uint32_t milliseconds);

 private:
  explicit EmulatedPc(PcOptions options);

  PcOptions options_;
  Memory memory_;
  WaitWatch watch_;
  InterruptVectors vectors_{memory_, watch_};
  Clock clock_;
  Heap heap_;
  Video video_{memory_, watch_};
  Keyboard keyboard_{vectors_};
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<DisketteDrives> drives_;
  std::unique_ptr<EmsManager> ems_;
  std::unique_ptr<FrontEnd> front_end_;
  std::unique_ptr<ScriptRunner> script_;
  std::unique_ptr<RunLoop> run_loop_;
  std::vector<std::string> temp_folders_;  // removed at shutdown
  std::vector<std::string> unwritten_dumps_;
  bool shut_down_ = false;
};

}  // namespace pc
