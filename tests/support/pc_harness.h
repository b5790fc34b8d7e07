// A fresh emulated PC per test: headless, virtual clock, temp folders for C: and D:,
// scripted keys, and questions about what the screen shows.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/emulated_pc.h"

namespace harness {

struct PcSetup {
  std::string script{};  // the script's text: expect / key / type / disk lines
  uint32_t free_memory = 566000;
  std::optional<uint16_t> ems_pages = 64;  // nothing: no EMS manager
  uint16_t ems_frame_segment = pc::kEmsFrameSegment;
  std::vector<std::string> drive_a{}, drive_b{};  // DISK texts (PATH,new for a new disk); relative paths are on C:
  pc::TimeOfDay clock{12, 0, 0, 0};
  pc::DriveSpeed drive_speed = pc::DriveSpeed::kInstant;
  std::string c_options{}, d_options{};  // appended to the mounts, e.g. ",size=100"
  std::vector<std::string> extra_mounts{};  // further --mount texts
  bool write_config = true;  // TRDUP.CFG with the defaults on C:
};

class PcHarness {
 public:
  explicit PcHarness(PcSetup setup = {});
  ~PcHarness();
  PcHarness(const PcHarness&) = delete;
  PcHarness& operator=(const PcHarness&) = delete;

  PcSetup& setup() { return setup_; }
  // Host paths of names on C: and D:.
  std::string CPath(const std::string& name = "") const;
  std::string DPath(const std::string& name = "") const;
  static void WriteFile(const std::string& path, const std::string& bytes);
  static std::string ReadFile(const std::string& path);
  static bool Exists(const std::string& path);
  // The names of the host entries in C:'s folder: what a run left there.
  std::set<std::string> CFiles() const;

  // Builds a fresh PC and runs the copier on it. A script failure (with the screen in the
  // message) or a fault of the PC fails the test, unless allow_script_failure is set.
  pc::RunResult Run(const std::vector<std::string>& args = {}, bool allow_script_failure = false);
  pc::RunResult RunProgram(const pc::EmulatedPc::Program& program, const std::vector<std::string>& args = {},
                           bool allow_script_failure = false);

  // Runs until the program waits for a key that the script no longer gives, leaving the
  // screen as it stood then; fails the test if the run ends any other way.
  void RunUntilWaiting(const std::vector<std::string>& args = {});
  void RunProgramUntilWaiting(const pc::EmulatedPc::Program& program);

  // The PC of the last run, still showing its final screen.
  pc::EmulatedPc& pc() { return *pc_; }
  std::string Text(int column, int row, int length) const;  // as UTF-8
  std::string Row(int row) const;
  uint8_t Attribute(int column, int row) const;
  std::string Dump() const;  // the whole screen, for failure messages

 private:
  PcSetup setup_;
  std::string c_folder_, d_folder_;
  std::unique_ptr<pc::EmulatedPc> pc_;
};

}  // namespace harness
