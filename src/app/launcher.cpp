#include "app/launcher.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <optional>

#include "app/disk_report.h"
#include "app/exit_status.h"
#include "app/jobs/info_command.h"
#include "app/jobs/config_file.h"
#include "app/jobs/init_command.h"
#include "app/jobs/job_request.h"
#include "app/jobs/job_run.h"
#include "app/options/nearest_word.h"
#include "app/options/option_values.h"
#include "app/options/output_files.h"
#include "app/options/run_options.h"
#include "app/run_record.h"
#include "pc/host/printable.h"
#include "pc/host/stop_signals.h"
#include "pc/services/dos_names.h"

namespace app {

namespace {

int Refuse(const ProgramToRun& program, const std::string& message) {
  std::cerr << program.name << ": " << pc::Printable(message) << "\n";
  return kExitBadArguments;
}

// False, with the message, when the free memory cannot hold the program's start-up blocks.
bool RoomForProgram(uint32_t free_memory, const ProgramToRun& program) {
  const uint32_t least = pc::Heap::BytesFor(program.least_heap_blocks);
  if (free_memory >= least) return true;
  std::cerr << program.name << ": --free-memory: the program needs at least " << least << " bytes; got " << free_memory
            << "\n";
  return false;
}

// The host folder of drive C:, the current one unless mounted otherwise.
std::string CFolder(const pc::PcOptions& options) {
  for (const pc::Mount& mount : options.mounts)
    if (mount.letter == 'C') return mount.host_folder;
  return ".";
}

// The settings file the copier reads from its C: folder, under whatever case it has there.
FileOfRun SettingsFile(const std::string& folder) {
  return {jobs::ExistingConfigFile(folder).value_or(folder + "/" + jobs::kConfigName), "the copier's settings file", true};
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

// Help, version and the checks every run makes before it starts (`inputs` are the files it
// reads or keeps): the status to end with, or nothing to go on.
std::optional<int> BeforeStart(const LaunchRequest& request, const std::string& usage, std::vector<FileOfRun> inputs,
                               const ProgramToRun& program) {
  if (request.help) {
    std::cout << usage;
    return kExitOk;
  }
  if (request.version) {
    std::cout << program.name << " " << program.version << "\n";
    return kExitOk;
  }
  if (!RoomForProgram(request.pc_options.free_memory, program)) return kExitBadArguments;
  std::string error;
  if (!OutputsStandApart(request, inputs, error)) return Refuse(program, error);
  return std::nullopt;
}

// A first word that is neither an option nor DOS-style (/r) can only be a job's.
bool IsMistypedJob(const std::string& word) { return word.empty() || (word[0] != '-' && word[0] != '/'); }

std::string MistypedJobMessage(const std::string& word, const std::string& name) {
  std::string jobs;
  const std::vector<std::string> words = jobs::JobWords();
  for (size_t i = 0; i < words.size(); ++i) jobs += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  std::string message = pc::Quoted(word) + " is no job; the jobs are " + jobs;
  if (auto nearest = NearestWord(word, words)) message += " (did you mean " + *nearest + "?)";
  return message + "; the program's own arguments go after --, as in " + name + " -- " + word;
}

int LaunchJob(const std::vector<std::string>& args, const ProgramToRun& program) {
  if (args[0] == "init") return jobs::RunInit(args, program.name);
  if (args[0] == "info") return jobs::RunInfo(args, program.name);
  std::string error;
  auto job = jobs::ParseJobCommandLine(args, isatty(STDOUT_FILENO) != 0, &error);
  if (!job) return Refuse(program, error);
  // The job's C: is its own, yet the user's settings file here stays as it is too.
  std::vector<FileOfRun> inputs = {{job->source, "the job's source"}, {job->target, "the job's target"},
                                   SettingsFile(".")};
  if (auto status = BeforeStart(job->pc, jobs::JobUsage(), std::move(inputs), program)) return *status;
  return jobs::RunJob(*job, program.main, program.name);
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

// What the run leaves: the final screen, the messages, the report; and the status.
int EndOfRun(pc::EmulatedPc& emulated_pc, const LaunchRequest& request, pc::RunResult result,
             const ProgramToRun& program) {
  const std::string& name = program.name;
  if (!result.fault.empty()) std::cerr << name << ": the PC stopped the program: " << result.fault << "\n";
  const pc::PcOptions& asked = request.pc_options;
  for (const std::string& path : emulated_pc.unwritten_dumps()) {
    std::cerr << name << ": " << (path == asked.dump_screen_path ? "--dump-screen" : "--dump-colours")
              << ": cannot write \"" << pc::Printable(path) << "\"\n";
  }
  const bool all_saved = emulated_pc.drives().all_saved();
  if (int signal_number = pc::StopSignal()) {
    std::cerr << name << ": " << EndedBySignal(signal_number, all_saved) << "\n";
    return all_saved ? ExitForSignal(signal_number) : kExitDiskNotSaved;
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
  if (!request.report_path.empty() && !WriteDiskReport(request.report_path, emulated_pc.drives().log())) {
    std::cerr << name << ": the report \"" << pc::Printable(request.report_path) << "\" could not be written\n";
    return kExitBadArguments;
  }
  if (!all_saved) return kExitDiskNotSaved;
  if (!emulated_pc.unwritten_dumps().empty()) return kExitBadArguments;
  return ExitStatusOf(result);
}

int LaunchRun(const std::vector<std::string>& args, const ProgramToRun& program) {
  std::string error;
  auto request = ParseCommandLine(args, isatty(STDOUT_FILENO) != 0, &error);
  if (!request) return Refuse(program, error);
  // The copier itself ignores such a word; a job with its options in front is meant.
  if (!request->program_args.empty() && jobs::IsJobWord(request->program_args[0]))
    return Refuse(program, request->program_args[0] + " starts a job: put it first, before the options");
  std::vector<FileOfRun> inputs = DisksOfRun(*request);
  const FileOfRun settings = SettingsFile(CFolder(request->pc_options));
  inputs.push_back(settings);
  for (FileOfRun& image : ImagesOfSettings(request->pc_options, settings)) inputs.push_back(std::move(image));
  if (request->script_path) inputs.push_back({*request->script_path, "the --script file"});
  if (auto status = BeforeStart(*request, RunUsage(), std::move(inputs), program)) return *status;
  // The terminal screen is the keyboard too: with either end not a terminal, the program
  // would wait for keys that nobody can type.
  if (request->pc_options.terminal && (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)) {
    return Refuse(program,
                  "the terminal screen needs standard input and output to be a terminal; without one, "
                  "use --screen none and give the keys with --script FILE");
  }
  // From here on a signal to end the process ends it in order, with the disks saved.
  pc::CatchStopSignals();
  pc::EmulatedPc::Refused refused;
  if (!request->report_path.empty()) NoteDisksBefore(request->pc_options);  // the report's hashes
  auto emulated_pc = pc::EmulatedPc::Create(request->pc_options, &error, &refused);
  if (!emulated_pc) {
    // The report, once asked for, says why the run never started.
    const std::string why = CreateRefusal(refused, error);
    if (!request->report_path.empty()) WriteDiskReport(request->report_path, pc::DiskRequestLog{}, nullptr, why);
    return Refuse(program, why);
  }
  pc::RunResult result = emulated_pc->Run(program.main, request->program_args);
  emulated_pc->Shutdown();
  return EndOfRun(*emulated_pc, *request, std::move(result), program);
}

}  // namespace

int Launch(int argc, char** argv, const ProgramToRun& program) {
  BeginRunRecord(argc, argv, program.name, program.version);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && jobs::IsJobWord(args[0])) return LaunchJob(args, program);
  if (!args.empty() && IsMistypedJob(args[0])) return Refuse(program, MistypedJobMessage(args[0], program.name));
  return LaunchRun(args, program);
}

}  // namespace app
