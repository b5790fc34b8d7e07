#include "app/menu_run.h"

#include <unistd.h>

#include <iostream>
#include <optional>

#include "app/disk_report.h"
#include "app/exit_status.h"
#include "app/jobs/config_file.h"
#include "app/jobs/init_command.h"
#include "app/options/option_values.h"
#include "app/options/output_files.h"
#include "app/options/run_options.h"
#include "app/run_checks.h"
#include "app/run_end.h"
#include "pc/host/host_read.h"
#include "pc/host/printable.h"
#include "pc/host/stop_signals.h"
#include "pc/services/dos_names.h"

namespace app {

namespace {

// The host folder of drive C:, the current one unless mounted otherwise.
std::string CFolder(const pc::PcOptions& options) {
  for (const pc::Mount& mount : options.mounts)
    if (mount.letter == 'C') return mount.host_folder;
  return ".";
}

// The image files the copier's settings name as its source and target, on the host through
// the run's drives; the copier may read or write either.
std::vector<FileOfRun> ImagesOfSettings(const pc::PcOptions& options, const FileOfRun& settings) {
  std::vector<pc::Mount> mounts = options.mounts;
  mounts.push_back({'C', CFolder(options), std::nullopt, false});  // unless mounted, the current folder
  const pc::DosNames names(std::move(mounts), 'C');
  std::vector<FileOfRun> images;
  for (const std::string& dos_name : jobs::ImageFilesOfConfig(settings.path)) {
    pc::Resolved file = names.Resolve(dos_name);
    if (file.error == 0 && !file.entry.empty())
      images.push_back({file.host_path, "the image file " + dos_name + " of " + jobs::kConfigName, true});
  }
  return images;
}

// Why a settings file that is there cannot be read, which the copier would call missing.
std::optional<std::string> UnreadableSettings(const std::string& folder) {
  const std::optional<std::string> existing = jobs::ExistingConfigFile(folder);
  std::string why;
  if (!existing || pc::ReadHostFile(*existing, {}, &why)) return std::nullopt;
  return "the copier's settings file " + why;
}

// Every file the run reads or keeps, which its outputs must stand apart from.
std::vector<FileOfRun> InputsOfRun(const LaunchRequest& request) {
  std::vector<FileOfRun> inputs = DisksOfRun(request);
  const FileOfRun settings = SettingsFile(CFolder(request.pc_options));
  inputs.push_back(settings);
  for (FileOfRun& image : ImagesOfSettings(request.pc_options, settings)) inputs.push_back(std::move(image));
  if (request.script_path) inputs.push_back({*request.script_path, "the --script file"});
  return inputs;
}

std::string CreateRefusal(pc::EmulatedPc::Refused refused, const std::string& error) {
  // A refused disk is told with the option that gave it, as the other command-line errors are.
  switch (refused) {
    case pc::EmulatedPc::Refused::kDriveA: return "--drive-a: " + error;
    case pc::EmulatedPc::Refused::kDriveB: return "--drive-b: " + error;
    case pc::EmulatedPc::Refused::kTerminal: return error + ", or use --screen none";
    case pc::EmulatedPc::Refused::kOther: break;
  }
  return error;
}

// What the run says of itself once the PC is down: the final screen and the messages.
void TellRun(pc::EmulatedPc& emulated_pc, const LaunchRequest& request, pc::RunResult& result,
             const std::string& name) {
  if (!result.fault.empty()) std::cerr << name << ": the PC stopped the program: " << result.fault << "\n";
  if (int signal_number = pc::StopSignal()) {
    std::cerr << name << ": " << EndedBySignal(signal_number, emulated_pc.drives().all_saved()) << "\n";
    return;
  }
  // What the program left on the screen stays readable, as it did on DOS.
  const std::string screen = emulated_pc.video().ScreenText();
  if (result.script_failed) {
    if (!request.script_path) result.failure += "; give the keys with --script FILE";
    std::cerr << name << ": stopped: " << pc::Printable(result.failure) << "\n" << screen;
  } else {
    // A report on standard output has it to itself; the screen goes beside the messages.
    (request.report_path == kStandardOutput ? std::cerr : std::cout) << screen << std::flush;
    if (auto hint = jobs::HintAfterRun(screen, name)) std::cerr << *hint << "\n";
  }
  // The copier's own status says nothing of this, so the run does.
  const DiskTotals totals = TallyDiskRequests(emulated_pc.drives().log());
  if (!totals.other_format.empty()) std::cerr << name << ": " << OtherFormatWarning(totals) << "\n";
  if (!totals.left_out.empty()) std::cerr << name << ": " << SectorsLeftOut(totals) << "\n";
}

}  // namespace

std::string MenuRunUsage(CommandTable table) {
  return RunUsage(CommandFor(table, {}).operands, CommandSynopsis(table, "       ", "       "));
}

int RunAtMenu(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table) {
  std::string error;
  auto request = ParseCommandLine(args, isatty(STDOUT_FILENO) != 0, &error);
  if (!request) return Refuse(program, error);
  // The copier itself ignores such a word; a command with its options in front is meant.
  if (!request->program_args.empty() && CommandNamed(table, request->program_args[0]))
    return Refuse(program, request->program_args[0] + " starts a job: put it first, before the options");
  if (auto status = BeforeStart(*request, MenuRunUsage(table), InputsOfRun(*request), program)) return *status;
  if (auto why = UnreadableSettings(CFolder(request->pc_options))) return Refuse(program, *why);
  // The terminal screen is the keyboard too: with either end not a terminal, the program
  // would wait for keys that nobody can type.
  if (request->pc_options.terminal && (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)) {
    return Refuse(program,
                  "the terminal screen needs standard input and output to be a terminal; without one, "
                  "use --screen none and give the keys with --script FILE");
  }
  pc::PcOptions options = request->pc_options;
  options.dump_screen_path.clear();  // written at the end, with the other outputs
  options.dump_colours_path.clear();
  pc::EmulatedPc::Refused refused;
  auto emulated_pc = StartPc(std::move(options), !request->report_path.empty(), &error, &refused);
  if (!emulated_pc) {
    // The report, once asked for, says why the run never started.
    const std::string why = CreateRefusal(refused, error);
    const RunOutput report = ReportOutput(request->report_path, nullptr, nullptr, why);
    return EndRun({nullptr, kExitBadArguments, why}, {&report, 1}, program.name);
  }
  pc::RunResult result = emulated_pc->Run(program.main, request->program_args);
  emulated_pc->Shutdown();
  TellRun(*emulated_pc, *request, result, program.name);
  std::vector<RunOutput> outputs =
      DumpOutputs(request->pc_options, emulated_pc->video().AllRows(), emulated_pc->video().AllAttributes());
  outputs.push_back(ReportOutput(request->report_path, &emulated_pc->drives().log()));
  return EndRun({emulated_pc.get(), ExitStatusOf(result), ""}, outputs, program.name);
}

}  // namespace app
