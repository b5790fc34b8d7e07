#include "app/jobs/job_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <optional>

#include "app/disk_report.h"
#include "app/exit_status.h"
#include "app/jobs/check_copy.h"
#include "app/jobs/config_file.h"
#include "app/jobs/job_files.h"
#include "app/jobs/job_plan.h"
#include "app/jobs/job_refused.h"
#include "app/jobs/job_script.h"
#include "app/jobs/job_streams.h"
#include "app/jobs/progress_line.h"
#include "app/jobs/request_map.h"
#include "app/jobs/type_copied.h"
#include "app/jobs/unread_sectors.h"
#include "app/options/option_values.h"
#include "app/run_checks.h"
#include "app/run_end.h"
#include "pc/host/output_file.h"
#include "pc/front_end/front_end.h"
#include "pc/host/printable.h"
#include "pc/host/stop_signals.h"
#include "shell/copier_contract.h"

namespace app::jobs {

namespace {

constexpr int kMostAnswers = 8;  // a copier that keeps stopping is given up on

// Back at its menu, or asking whether to leave it: the copy is over, whatever cut it short.
bool AtMenu(const pc::Video& screen) {
  for (int row : {24, 25}) {
    const std::string text = screen.RowText(row);
    if (text.find(copier_contract::kMenuAtCopy) != std::string::npos || text.find(copier_contract::kLeavePrompt) != std::string::npos) return true;
  }
  return false;
}

// The copier's message: its status row, or its prompt row when that is empty.
std::string ScreenMessage(const pc::Video& screen) {
  for (int row : {25, 24}) {
    std::string text = screen.RowText(row);
    size_t begin = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    if (begin != std::string::npos) return text.substr(begin, end - begin + 1);
  }
  return "a key was awaited with nothing on the prompt and status rows";
}

void WriteJobConfig(const std::string& folder, const CopierSettings& settings) {
  std::string why;
  if (!WriteConfigFile(folder + "/" + kConfigName, settings, false, why))
    throw JobRefused{"cannot write the job's TRDUP.CFG in " + Quoted(folder) + ": " + why};
}

// What the job keeps of the copier's screen while it runs: the messages it answered with
// Esc, and the screen at the script's last question (leaving clears it).
class ScreenWatch {
 public:
  void Hook(pc::PcOptions& options) {
    options.script_hooks.answer_unscripted_wait = [this]() -> std::optional<pc::BiosKey> {
      // A wait the script has no key for is the copier showing a message, or back at its
      // menu when the copy was cut short; Esc takes the message away or leaves as a person
      // does.
      if (++answers_ > kMostAnswers) return std::nullopt;
      if (!AtMenu(running_->video())) messages_.push_back(ScreenMessage(running_->video()));
      return pc::KeyForName("esc");
    };
    options.script_hooks.expect_held = [this]() { Keep(running_->video()); };
  }
  void Watch(const pc::EmulatedPc& running) { running_ = &running; }
  void Keep(const pc::Video& video) {
    screen_ = video.AllRows();
    colours_ = video.AllAttributes();
  }
  const std::vector<std::string>& messages() const { return messages_; }
  const std::string& screen() const { return screen_; }
  const std::string& colours() const { return colours_; }

 private:
  const pc::EmulatedPc* running_ = nullptr;
  std::vector<std::string> messages_;
  int answers_ = 0;
  std::string screen_, colours_;
};

pc::PcOptions JobPcOptions(const JobRequest& job, const Plan& plan, const std::string& c_folder) {
  pc::PcOptions options = job.pc.pc_options;
  // D:, where the temp file goes, is the same private folder: no second one to make.
  options.mounts = {{'C', c_folder, std::nullopt, false, true}, {'D', c_folder, std::nullopt, false, true}};
  options.temp_folders = {c_folder};  // the PC removes it also when it ends on a signal
  if (!plan.image_folder.empty()) options.mounts.push_back({kImageDrive, plan.image_folder, std::nullopt, false});
  if (plan.drive_a) options.drive_a = {*plan.drive_a};
  if (plan.drive_b) options.drive_b = {*plan.drive_b};
  options.script = JobScript(job.kind);
  // The job writes the dumps itself, of the screen its watch kept.
  options.dump_screen_path.clear();
  options.dump_colours_path.clear();
  return options;
}

// A copier's message as a job tells it: no menu waits for a key after a job.
std::string WithoutMenuPrompt(std::string message) {
  if (message.ends_with(copier_contract::kKeyToMenu)) message.resize(message.size() - copier_contract::kKeyToMenu.size());
  return message;
}

// The drive of a target the job holds back until its end: an image's (a device is written
// as it goes); nothing for a save, whose file the copier writes whole itself.
std::optional<int> HeldDrive(const Plan& plan) {
  const int drive = plan.settings.target_drive - 'A';
  const std::optional<pc::DiskSpec>& disk = drive == 0 ? plan.drive_a : plan.drive_b;
  if (drive > 1 || !disk) return std::nullopt;
  struct stat info {};
  if (stat(disk->path.c_str(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode))) return std::nullopt;
  return drive;
}

// A job ended by a signal, and what its target holds now.
std::string EndedBySignalWithTarget(int signal_number, const JobRequest& job, const Plan& plan,
                                    const DiskTotals& totals) {
  const std::string text = EndedBySignal(signal_number, false) + "; ";
  if (job.kind == JobKind::kSave || (HeldDrive(plan) && !plan.new_disk_form.empty()))
    return text + "the new " + Quoted(job.target) + " is not made";
  if (HeldDrive(plan)) return text + Quoted(job.target) + " is left as it was";
  return text + "the device " + Quoted(job.target) + " now holds the " + std::to_string(totals.tracks_written) +
         " tracks written to it before the stop, and its own data after them";
}

// Why the job did not copy what it was asked to, or nothing.
std::string WhyStopped(const ScreenWatch& watch, const pc::RunResult& result, const DiskTotals& totals,
                       const JobRequest& job, const Plan& plan) {
  if (int signal_number = pc::StopSignal()) return EndedBySignalWithTarget(signal_number, job, plan, totals);
  if (!watch.messages().empty()) return "the copier stopped: " + WithoutMenuPrompt(watch.messages().front());
  if (!result.fault.empty()) return "the PC stopped the copier: " + result.fault;
  if (result.script_failed) return "the copier did not get back to its menu: " + result.failure;
  if (int status = ExitStatusOf(result)) return "the copier ended with exit code " + std::to_string(status);
  if (totals.tracks_moved == 0) return "no track was copied";
  if (!totals.left_out.empty()) return "the disk is of a layout the copier does not copy: " + SectorsLeftOut(totals);
  if (!plan.left_out.empty()) return "the disk is of a layout the copier does not copy: " + plan.left_out;
  if (!totals.other_format.empty())
    return "the target is a disk of another format: its tracks hold more sectors than were written to them";
  return "";
}

// The tracks a restore wrote as the save had read them from a damaged disk, or nothing.
std::string BadInImage(const Plan& plan) {
  if (plan.bad_in_image.empty()) return "";
  std::string tracks;
  for (const auto& [cylinder, side] : plan.bad_in_image)
    tracks += (tracks.empty() ? "" : ", ") + std::to_string(cylinder) + "/" + std::to_string(side);
  return "the image file's track map records " + std::to_string(plan.bad_in_image.size()) +
         " tracks as bad when the disk was saved, written as they were read: " + tracks;
}

// The job as asked and as it went; `log` is null for a job refused before it started, and
// `check` for one that checked nothing.
void WriteJobDescription(JsonWriter& json, const JobRequest& job, const Plan& plan, const pc::DiskRequestLog* log,
                         int exit_status, const std::vector<std::string>& messages, const CopyCheck* check) {
  json.Key("job").BeginObject(JsonWriter::Layout::kOneLine);
  json.Key("command").String(job.word);
  json.Key("source").String(job.source);
  json.Key("target").String(job.target);
  json.Key("type").String(job.type);
  std::optional<std::string> found = log ? TypeCopied(*log) : std::nullopt;
  json.Key("type_found");
  if (found) json.String(*found);
  else json.Null();
  json.Key("verify").Bool(job.verify);
  json.Key("sides").String(job.sides);
  json.Key("range");
  if (job.range) {
    json.BeginArray().Number(job.range->first).Number(job.range->last).EndArray();
  } else {
    json.Null();
  }
  json.Key("tracks_bad_in_image").BeginArray();
  for (const auto& [cylinder, side] : plan.bad_in_image) json.BeginArray().Number(cylinder).Number(side).EndArray();
  json.EndArray();
  json.Key("exit_status").Number(exit_status);
  json.Key("messages").BeginArray();
  for (const std::string& message : messages) json.String(message);
  json.EndArray();
  WriteCopyCheck(json, check);
  json.EndObject();
}

// What the job tells of how it went, on stderr.
void TellStops(const std::string& stopped, const std::vector<std::string>& messages, const std::string& bad_in_image,
               const std::string& program_name) {
  if (!stopped.empty()) std::cerr << program_name << ": " << pc::Printable(stopped) << "\n";
  for (size_t i = 1; i < messages.size(); ++i)
    std::cerr << program_name << ": then: " << pc::Printable(messages[i]) << "\n";
  if (!bad_in_image.empty()) std::cerr << program_name << ": " << bad_in_image << "\n";
}

// The check a job was asked for, once its disks are saved: the target read back against
// what the copy read, the disk in drive A or the image file a restore wrote from.
std::optional<CopyCheck> CheckIfAsked(const JobRequest& job, const Plan& plan, pc::EmulatedPc& emulated_pc,
                                      const WrittenTracks& written, const DiskTotals& totals) {
  if (!job.check || !emulated_pc.drives().all_saved() || pc::StopSignal()) return std::nullopt;
  const bool restore = job.kind == JobKind::kRestore;
  const pc::DiskSpec source = restore ? pc::DiskSpec{.path = job.source} : *plan.drive_a;
  return CheckCopy(source, restore ? *plan.drive_a : *plan.drive_b, written, totals.failed);
}

// Runs the copier with the target's saves held back until the run has ended without a stop
// signal (a stopped job leaves its target as it was), then shuts the PC down and gives a
// save's new file its name; `beside` says where it went when the name was taken meanwhile.
pc::RunResult RunHoldingTheTarget(pc::EmulatedPc& emulated_pc, const JobRequest& job, const Plan& plan,
                                  const pc::EmulatedPc::Program& program, MadeImage* image, std::string* beside) {
  const std::optional<int> held = HeldDrive(plan);
  if (held) emulated_pc.drives().HoldSaves(*held);
  pc::RunResult result = emulated_pc.Run(program, {});
  if (held && !pc::StopSignal()) {
    if (job.kind == JobKind::kCopy) MarkUnreadOnTarget(emulated_pc.drives(), 0, *held);
    emulated_pc.drives().ReleaseSaves(*held);
  }
  emulated_pc.Shutdown();
  if (image && !pc::StopSignal()) image->Publish(beside);
  return result;
}

// What a job writes at its end: the dumps of the screen its watch kept, the report, the
// map, and the summary that stands in for no report.
std::vector<RunOutput> JobOutputs(const JobRequest& job, const ScreenWatch& watch, const pc::DiskRequestLog& log,
                                  const StatusHead& head, const RequestMapper& mapper, const DiskTotals& totals) {
  std::vector<RunOutput> outputs = DumpOutputs(job.pc.pc_options, watch.screen(), watch.colours());
  outputs.push_back(ReportOutput(job.pc.report_path, &log, head, "", totals.differing));
  const std::string map_title = (job.kind == JobKind::kRestore ? job.target : job.source) + " (drive A:)";
  outputs.push_back({"--map", job.map, [&mapper, map_title](const std::string& path, int) {
                       std::string why;
                       return pc::WriteOutputFile(path, disk_tools::SectorMapSvg(mapper.Map(map_title)), &why);
                     }});
  const auto summary = [&totals](const std::string&, int) {
    return static_cast<bool>(std::cout << DiskSummary(totals) << std::flush);
  };
  if (job.pc.report_path.empty() && !job.quiet && !job.target_is_stdout)
    outputs.push_back({"the summary", kStandardOutput, summary});
  return outputs;
}

// The run on the PC, from its start to what it says of it: the status.
int RunCopier(const JobRequest& job, const Plan& plan, const std::string& c_folder,
              const pc::EmulatedPc::Program& program, const std::string& program_name, MadeImage* image) {
  ScreenWatch watch;
  pc::PcOptions options = JobPcOptions(job, plan, c_folder);
  watch.Hook(options);
  const bool show_progress = !options.terminal && !job.quiet;
  std::string error;
  WrittenTracks written;  // of the target's drive: B: for a copy, A: for a restore; outlives the PC
  auto emulated_pc = StartPc(std::move(options), !job.pc.report_path.empty(), &error);
  if (!emulated_pc) throw JobRefused{error};
  watch.Watch(*emulated_pc);
  if (job.check) written.Watch(emulated_pc->drives().log(), job.kind == JobKind::kRestore ? 0 : 1);
  const pc::DiskRequestLog& log = emulated_pc->drives().log();
  // Rewritten in place only where the terminal can clear a line.
  ProgressLine progress(std::cerr, isatty(STDERR_FILENO) != 0 && pc::TerminalCanBeDrawn(), plan.total_tracks);
  const std::string target_name = job.target_is_stdout ? "standard output" : pc::Printable(Quoted(job.target));
  if (show_progress && !plan.new_disk_form.empty())
    std::cerr << program_name << ": " << target_name << " is a new disk, made as " << plan.new_disk_form << "\n";
  if (show_progress)
    emulated_pc->drives().log().Observe([&](const pc::DiskRequest& request) { progress.Note(request); });
  RequestMapper mapper(0);  // drive A: the source of a copy or save, the target of a restore
  if (!job.map.empty()) emulated_pc->drives().log().Observe([&](const pc::DiskRequest& request) { mapper.Note(request); });

  std::string beside;
  pc::RunResult result = RunHoldingTheTarget(*emulated_pc, job, plan, program, image, &beside);
  if (show_progress) progress.Finish();
  if (result.script_failed) watch.Keep(emulated_pc->video());

  DiskTotals totals = TallyDiskRequests(log);
  std::string stopped = WhyStopped(watch, result, totals, job, plan);
  const std::optional<CopyCheck> check = CheckIfAsked(job, plan, *emulated_pc, written, totals);
  if (check) totals.differing = check->differing;
  if (check && stopped.empty()) stopped = check->error;
  const std::string bad_in_image = BadInImage(plan);
  TellStops(stopped, watch.messages(), bad_in_image, program_name);
  if (!beside.empty()) std::cerr << program_name << ": " << pc::Printable(beside) << "\n";
  const bool all_came = totals.failed.empty() && totals.differing.empty() && bad_in_image.empty();
  // Even without the summary, a failed job says why.
  if (stopped.empty() && bad_in_image.empty() && !all_came)
    std::cerr << program_name << ": " << FailedTracksLine(totals) << "\n";
  int status = stopped.empty() && all_came ? kExitOk : kExitJobFailed;
  if (!beside.empty()) status = kExitDiskNotSaved;
  const auto head = [&](JsonWriter& json, int end_status) {
    WriteJobDescription(json, job, plan, &log, end_status, watch.messages(), check ? &*check : nullptr);
  };
  return EndRun({emulated_pc.get(), status, ""}, JobOutputs(job, watch, log, head, mapper, totals), program_name);
}

}  // namespace

int RunJob(const JobRequest& job, const pc::EmulatedPc::Program& program, const std::string& program_name) {
  Plan plan;
  try {
    plan = PlanJob(job);
    std::optional<MadeImage> image;
    if (job.kind == JobKind::kSave) plan.image_folder = image.emplace(job.target).folder();
    PrivateFolder c_folder;
    WriteJobConfig(c_folder.path(), plan.settings);
    return RunCopier(job, plan, c_folder.path(), program, program_name, image ? &*image : nullptr);
  } catch (const JobRefused& refused) {
    // A refusal is the record's answer too: the report says why nothing was copied.
    const auto head = [&](JsonWriter& json, int status) { WriteJobDescription(json, job, plan, nullptr, status, {}, nullptr); };
    const RunOutput report = ReportOutput(job.pc.report_path, nullptr, head, refused.why);
    return EndRun({nullptr, kExitBadArguments, refused.why}, {&report, 1}, program_name);
  }
}

int LaunchJob(JobKind kind, const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table) {
  std::string error;
  const std::string_view operands = CommandNamed(table, args.at(0))->operands;
  // A terminal that cannot be drawn on is as a file: the job runs without a screen.
  const bool screen = isatty(STDOUT_FILENO) != 0 && pc::TerminalCanBeDrawn();
  auto job = ParseJobCommandLine(kind, operands, args, screen, &error);
  if (!job) return Refuse(program, error);
  StreamedOperands streams;
  if (!streams.Take(*job, error)) return Refuse(program, error);
  // The job's C: is its own, yet the user's settings file here stays as it is too.
  std::vector<FileOfRun> inputs = {{job->source, "the job's source"}, {job->target, "the job's target"},
                                   SettingsFile(".")};
  if (auto status = BeforeStart(job->pc, JobUsage(table), std::move(inputs), program)) return *status;
  return streams.Deliver(RunJob(*job, program.main, program.name), program.name);
}

}  // namespace app::jobs
