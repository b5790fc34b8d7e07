// The start and the end every run shares, a menu run or a job: the PC made with stop
// signals caught (and the disks' facts noted when a report is asked for), and one end
// that writes the outputs asked for and gives the exit status. A new output is one more
// RunOutput in the list a run ends with.
#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/disk_report.h"
#include "app/json_writer.h"
#include "pc/emulated_pc.h"

namespace app {

// The PC for a run, or nothing and why (`refused` says which option gave it).
std::unique_ptr<pc::EmulatedPc> StartPc(pc::PcOptions options, bool report_asked, std::string* error,
                                        pc::EmulatedPc::Refused* refused = nullptr);

// One output a run was asked for, written at its end.
struct RunOutput {
  std::string_view option;  // the option that asked for it, as a failure is told: "--report"
  std::string path;         // its file ("-": standard output); empty: not asked for
  // Writes it, knowing the status the run ends with so far; false when it did not reach
  // its file whole.
  std::function<bool(const std::string& path, int status)> write;
};

// The --dump-screen and --dump-colours files of `asked`, of this screen and its colours.
std::vector<RunOutput> DumpOutputs(const pc::PcOptions& asked, std::string screen, std::string colours);

// The --report file: the run's disk requests (none for a run refused before it started),
// after what `head` writes knowing the status, and why it was refused; the tracks a check
// found differing are among its failed tracks.
using StatusHead = std::function<void(JsonWriter& json, int status)>;
RunOutput ReportOutput(const std::string& path, const pc::DiskRequestLog* log, StatusHead head = nullptr,
                       std::string refused = "", std::vector<FailedTrack> differing = {});

// How the run went: on a PC that has shut down, or on none (a disk tool runs none, and a
// refused run never got one).
struct RunOutcome {
  pc::EmulatedPc* pc = nullptr;
  int status = 0;       // what the run says of itself: the program's exit code, a job's judgement
  std::string refused;  // why it never started; told first
};

// Writes each output in order and tells those that could not be written. The status: 2
// for a refused run; 128+N after signal N, or 4 when a changed disk of the PC is unsaved;
// 2 when an output is not written; else the run's own.
int EndRun(const RunOutcome& outcome, std::span<const RunOutput> outputs, const std::string& program_name);

}  // namespace app
