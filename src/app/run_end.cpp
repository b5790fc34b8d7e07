#include "app/run_end.h"

#include <iostream>

#include "app/disk_report.h"
#include "app/exit_status.h"
#include "app/options/option_values.h"
#include "app/run_record.h"
#include "pc/host/output_file.h"
#include "pc/host/printable.h"
#include "pc/host/stop_signals.h"

namespace app {

std::unique_ptr<pc::EmulatedPc> StartPc(pc::PcOptions options, bool report_asked, std::string* error,
                                        pc::EmulatedPc::Refused* refused) {
  // From here on a signal to end the process ends it in order, with the disks saved.
  pc::CatchStopSignals();
  if (report_asked) NoteDisksBefore(options);  // the report's hashes, only when one is asked for
  return pc::EmulatedPc::Create(std::move(options), error, refused);
}

std::vector<RunOutput> DumpOutputs(const pc::PcOptions& asked, std::string screen, std::string colours) {
  const auto file_of = [](std::string text) {
    return [text = std::move(text)](const std::string& path, int) {
      std::string why;
      return pc::WriteOutputFile(path, text, &why);
    };
  };
  return {{"--dump-screen", asked.dump_screen_path, file_of(std::move(screen))},
          {"--dump-colours", asked.dump_colours_path, file_of(std::move(colours))}};
}

RunOutput ReportOutput(const std::string& path, const pc::DiskRequestLog* log, StatusHead head, std::string refused,
                       std::vector<FailedTrack> differing) {
  auto write = [log, head = std::move(head), refused = std::move(refused),
                differing = std::move(differing)](const std::string& to, int status) {
    ReportHead with_status;
    if (head) with_status = [&](JsonWriter& json) { head(json, status); };
    const pc::DiskRequestLog none;  // a run refused before it started made no request
    return WriteDiskReport(to, log ? *log : none, with_status, refused, differing);
  };
  return {"--report", path, std::move(write)};
}

int EndRun(const RunOutcome& outcome, std::span<const RunOutput> outputs, const std::string& program_name) {
  const bool refused = !outcome.refused.empty();
  if (refused) std::cerr << program_name << ": " << pc::Printable(outcome.refused) << "\n";
  const bool all_saved = !outcome.pc || outcome.pc->drives().all_saved();
  const int signal_number = pc::StopSignal();
  // A refusal, a signal or an unsaved disk says more than a file not written.
  const bool status_told = refused || signal_number != 0 || !all_saved;
  int status = outcome.status;
  if (refused) status = kExitBadArguments;
  else if (signal_number) status = all_saved ? ExitForSignal(signal_number) : kExitDiskNotSaved;
  else if (!all_saved) status = kExitDiskNotSaved;
  for (const RunOutput& output : outputs) {
    if (output.path.empty() || output.write(output.path, status)) continue;
    // Standard output's write error is told once, at the end of the program.
    if (output.path != kStandardOutput)
      std::cerr << program_name << ": " << output.option << ": cannot write " << pc::Printable(pc::Quoted(output.path))
                << "\n";
    if (!status_told) status = kExitBadArguments;
  }
  return status;
}

}  // namespace app
