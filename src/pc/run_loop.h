// The run loop: runs a DOS program and, while it runs, brings its keys (the script, the
// terminal), shows its screen and tells when it waits for a key that will not come.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/disk/diskette_drives.h"
#include "pc/front_end/front_end.h"
#include "pc/services/keyboard.h"
#include "pc/script_runner.h"
#include "pc/services/video.h"
#include "pc/core/wait_watch.h"

namespace pc {

// Ends the run from deep inside the PC: the PC's own Ctrl-Break, or a signal that asks the
// process to end (its number).
struct ProgramTerminated {
  int stop_signal = 0;  // 0 for Ctrl-Break
};

// How the program's run ended, as facts; the command around the PC makes an exit status of them.
struct RunResult {
  int exit_code = 0;         // the program's own, when it ended by itself
  bool ctrl_break = false;   // the PC's own Ctrl-Break ended it, as DOS's does
  int stop_signal = 0;       // a signal to the process ended it
  bool script_failed = false;
  std::string failure;  // why the script failed
  std::string fault;    // why the PC stopped the program
};

class RunLoop {
 public:
  using Program = std::function<int(const std::vector<std::string>&)>;

  // Installs the PC's own Ctrl-Break, which ends the run with 130 as DOS would at its next
  // check. `front_end` is null when headless, `script` when there is none.
  RunLoop(InterruptVectors& vectors, Keyboard& keyboard, Video& video, DisketteDrives& drives, WaitWatch& watch,
          FrontEnd* front_end, ScriptRunner* script);

  RunResult Run(const Program& program, const std::vector<std::string>& args);
  // Shows the screen on the front end, at most every 16 ms unless forced.
  void Present(bool force);

 private:
  // Serves the keyboard: until a key is there when blocking, else one look for one.
  void ServeKeys(bool blocking);
  void Handle(const HostEvent& event);

  Keyboard& keyboard_;
  Video& video_;
  DisketteDrives& drives_;
  WaitWatch& watch_;
  FrontEnd* front_end_;
  ScriptRunner* script_;
  int64_t last_present_ms_ = 0;
};

}  // namespace pc
