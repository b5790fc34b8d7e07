#include "app/jobs/job_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "app/disk_report.h"
#include "pc/disk/image_forms.h"
#include "app/jobs/config_file.h"
#include "app/jobs/dos_name.h"
#include "app/jobs/job_script.h"
#include "app/jobs/progress_line.h"
#include "pc/host/output_file.h"
#include "pc/host/temp_folder.h"
#include "pc/host/printable.h"
#include "pc/host/stop_signals.h"

namespace pc::jobs {

namespace {

namespace fs = std::filesystem;

constexpr char kImageDrive = 'E';  // C: is the job's own folder and D: the temp folder
constexpr int kMostMessages = 8;   // a copier that keeps stopping is given up on
constexpr size_t kImageHeaderBytes = 200;

struct Refused {
  std::string why;
};

std::string Shown(const std::string& path) { return "\"" + path + "\""; }

bool IsDevice(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return fs::exists(a, ignored) && fs::exists(b, ignored) && fs::equivalent(a, b, ignored);
}

std::string DosName(const std::string& path) {
  std::string error;
  auto name = DosNameOf(path, kImageDrive, &error);
  if (!name) throw Refused{error};
  return *name;
}

void CheckSource(const std::string& path) {
  std::error_code ignored;
  if (!fs::exists(path, ignored)) throw Refused{Shown(path) + ": no such disk"};
}

// Tracks of a whole disk of this type, or of the disk in the image when the type is Auto.
std::optional<int> WholeDiskTracks(const std::string& type, const std::string& path) {
  if (type == "360K") return 80;
  if (type != "Auto") return 160;
  std::error_code ignored;
  if (IsDevice(path) || !fs::is_regular_file(path, ignored)) return std::nullopt;
  std::optional<int> cylinders = CylindersInFile(ReadBytes(path));
  if (!cylinders) return std::nullopt;
  return *cylinders <= 42 ? 80 : 160;
}

// What the job needs beyond the request: the copier's settings, the disks, the folders.
struct Plan {
  CopierSettings settings;
  std::optional<DiskSpec> drive_a, drive_b;
  std::string image_folder;          // mounted as E: for save and restore
  std::optional<int> total_tracks;   // for the progress line
};

DiskSpec SourceDisk(const std::string& path) {
  DiskSpec disk;
  disk.path = path;
  disk.write_protected = true;  // a job only ever reads its source
  return disk;
}

// A target that does not exist is a new blank disk, of the other drive's kind.
DiskSpec TargetDisk(const std::string& path, const std::string& source) {
  if (SameFile(path, source)) throw Refused{Shown(path) + " is the source itself"};
  DiskSpec disk;
  disk.path = path;
  std::error_code ignored;
  disk.new_disk = !IsDevice(path) && !fs::exists(fs::symlink_status(path, ignored));
  return disk;
}

Plan PlanJob(const JobRequest& job) {
  Plan plan;
  CopierSettings& s = plan.settings;
  s.source_type = job.type;
  s.target_type = job.type == "Auto" ? s.target_type : job.type;
  s.verify = job.verify ? "Enable " : "Disable";
  s.sides = job.sides;
  s.end_track = job.type == "360K" ? 39 : 79;
  switch (job.kind) {
    case JobKind::kCopy:
      CheckSource(job.source);
      s.source_drive = 'A';
      s.target_drive = 'B';
      plan.drive_a = SourceDisk(job.source);
      plan.drive_b = TargetDisk(job.target, job.source);
      if (job.range) {
        s.start_track = job.range->first;
        s.end_track = job.range->last;
        plan.total_tracks = (s.end_track - s.start_track + 1) * (job.sides == "Double" ? 2 : 1);
      } else {
        plan.total_tracks = WholeDiskTracks(job.type, job.source);
      }
      break;
    case JobKind::kSave: {
      CheckSource(job.source);
      std::string dos_name = DosName(job.target);
      std::error_code ignored;
      if (fs::exists(fs::symlink_status(job.target, ignored))) {
        throw Refused{Shown(job.target) + " exists; save never replaces a file"};
      }
      s.source_drive = 'A';
      s.target_drive = 'F';
      s.target_file = dos_name;
      plan.drive_a = SourceDisk(job.source);
      plan.image_folder = FolderOf(job.target);
      plan.total_tracks = WholeDiskTracks(job.type, job.source);
      break;
    }
    case JobKind::kRestore: {
      std::string dos_name = DosName(job.source);
      std::error_code ignored;
      if (!fs::is_regular_file(job.source, ignored)) throw Refused{Shown(job.source) + ": no such image file"};
      std::vector<uint8_t> bytes = ReadBytes(job.source);
      uint8_t type = bytes.size() > 2 ? bytes[2] : 0;
      if (bytes.size() < kImageHeaderBytes || bytes[0] != 'T' || bytes[1] != 'D' || type < 1 || type > 4) {
        throw Refused{Shown(job.source) + ": not an image file made by save"};
      }
      s.source_drive = 'F';
      s.target_drive = 'A';
      s.source_file = dos_name;
      plan.drive_a = TargetDisk(job.target, job.source);
      // Alone in its drive, a new target takes the image's kind: 1.2M and 360K are 5.25-inch.
      if (plan.drive_a->new_disk && (type == 1 || type == 3)) plan.drive_a->kind = DiskSpec::Kind::kInch525;
      plan.image_folder = FolderOf(job.source);
      plan.total_tracks = type == 3 ? 80 : 160;
      break;
    }
  }
  return plan;
}

// The file a save writes: made empty before the copier runs, so no other process takes the
// name meanwhile; given back its name when DOS wrote it in upper case, and removed again if
// the copier never wrote it.
class MadeImage {
 public:
  explicit MadeImage(std::string path) : path_(std::move(path)) {
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw Refused{Shown(path_) + ": cannot be created"};
    close(fd);
  }
  ~MadeImage() {
    std::error_code ignored;
    // The copier puts a whole image in its place with a DOS rename, which names the file in
    // upper case; the user's file keeps the name the user gave it.
    const std::string name = fs::path(path_).filename().string();
    for (const std::string& entry : EntriesDosTakesFor(FolderOf(path_), name)) {
      if (entry != name) fs::rename(fs::path(FolderOf(path_)) / entry, path_, ignored);
    }
    if (fs::file_size(path_, ignored) == 0) fs::remove(path_, ignored);
  }
  MadeImage(const MadeImage&) = delete;
  MadeImage& operator=(const MadeImage&) = delete;

 private:
  std::string path_;
};

// A private folder for the job's C:, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string why;
    std::optional<std::string> folder = MakeTempFolder("trackdup-job-", &why);
    if (!folder) throw Refused{"cannot make a folder for the job's drive C: " + why};
    path_ = *folder;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The copier's message: its status row, or its prompt row when that is empty.
std::string ScreenMessage(const Video& screen) {
  for (int row : {25, 24}) {
    std::string text = screen.RowText(row);
    size_t begin = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    if (begin != std::string::npos) return text.substr(begin, end - begin + 1);
  }
  return "a key was awaited with nothing on the prompt and status rows";
}

std::string JobJson(const JobRequest& job, int exit_status, const std::vector<std::string>& messages) {
  std::ostringstream out;
  const char* word = job.kind == JobKind::kCopy ? "copy" : job.kind == JobKind::kSave ? "save" : "restore";
  out << "{\"command\": " << JsonString(word) << ", \"source\": " << JsonString(job.source)
      << ", \"target\": " << JsonString(job.target) << ", \"type\": " << JsonString(job.type)
      << ", \"verify\": " << (job.verify ? "true" : "false") << ", \"sides\": " << JsonString(job.sides)
      << ", \"range\": ";
  if (job.range) {
    out << "[" << job.range->first << ", " << job.range->last << "]";
  } else {
    out << "null";
  }
  out << ", \"exit_status\": " << exit_status << ", \"messages\": [";
  for (size_t i = 0; i < messages.size(); ++i) out << (i ? ", " : "") << JsonString(messages[i]);
  out << "]}";
  return out.str();
}

}  // namespace

int RunJob(const JobRequest& job, const EmulatedPc::Program& program, const std::string& program_name) {
  try {
    Plan plan = PlanJob(job);
    std::optional<MadeImage> image;
    if (job.kind == JobKind::kSave) image.emplace(job.target);
    PrivateFolder c_folder;
    std::ofstream config(c_folder.path() + "/TRDUP.CFG", std::ios::binary);
    config << ConfigFileText(plan.settings);
    config.close();
    if (!config) throw Refused{"cannot write the job's TRDUP.CFG in " + Shown(c_folder.path())};

    PcOptions options = job.pc.pc_options;
    options.mounts = {{'C', c_folder.path(), std::nullopt, false}};
    options.temp_folders = {c_folder.path()};  // the PC removes it also when it ends on a signal
    if (!plan.image_folder.empty()) options.mounts.push_back({kImageDrive, plan.image_folder, std::nullopt, false});
    if (plan.drive_a) options.drive_a = {*plan.drive_a};
    if (plan.drive_b) options.drive_b = {*plan.drive_b};
    options.script = JobScript(job.kind);
    const EmulatedPc* running = nullptr;
    std::vector<std::string> messages;
    options.script_hooks.answer_unscripted_wait = [&]() -> std::optional<BiosKey> {
      // A wait the script has no key for is the copier showing a message; Esc takes it away.
      if (static_cast<int>(messages.size()) >= kMostMessages) return std::nullopt;
      messages.push_back(ScreenMessage(running->video()));
      return KeyForName("esc");
    };
    // Leaving clears the screen: the dumps show it as it stood at the script's last question.
    std::string dump_path, colours_path, last_screen, last_colours;
    std::swap(dump_path, options.dump_screen_path);
    std::swap(colours_path, options.dump_colours_path);
    auto keep_screen = [&](const Video& video) {
      last_screen = video.AllRows();
      last_colours = video.AllAttributes();
    };
    options.script_hooks.expect_held = [&]() { keep_screen(running->video()); };
    bool show_progress = !options.terminal;

    std::string error;
    CatchStopSignals();
    auto emulated_pc = EmulatedPc::Create(std::move(options), &error);
    if (!emulated_pc) throw Refused{error};
    running = emulated_pc.get();
    DiskRequestLog& log = emulated_pc->drives().log();
    ProgressLine progress(std::cerr, isatty(STDERR_FILENO) != 0, plan.total_tracks);
    if (show_progress) log.Observe([&](const DiskRequest& request) { progress.Note(request); });

    RunResult result = emulated_pc->Run(program, {});
    emulated_pc->Shutdown();
    if (show_progress) progress.Finish();
    if (!emulated_pc->unwritten_outputs().empty()) throw Refused{emulated_pc->unwritten_outputs().front()};
    if (result.script_failed) keep_screen(emulated_pc->video());
    for (const auto& [option, path, text] : {std::tuple{"--dump-screen", dump_path, last_screen},
                                             std::tuple{"--dump-colours", colours_path, last_colours}}) {
      if (path.empty()) continue;
      std::string why;
      if (!WriteOutputFile(path, text, &why)) throw Refused{std::string(option) + ": cannot write " + Shown(path)};
    }

    DiskTotals totals = TallyDiskRequests(log);
    std::string stopped;
    if (!messages.empty()) {
      stopped = "the copier stopped: " + messages.front();
    } else if (!result.fault.empty()) {
      stopped = "the PC stopped the copier: " + result.fault;
    } else if (result.script_failed) {
      stopped = "the copier did not get back to its menu: " + result.failure;
    } else if (result.exit_code != 0) {
      stopped = "the copier ended with exit code " + std::to_string(result.exit_code);
    } else if (totals.tracks_moved == 0) {
      stopped = "no track was copied";
    }
    int status = stopped.empty() && totals.failed.empty() ? 0 : 1;
    if (int signal_number = StopSignal()) status = 128 + signal_number;
    if (!emulated_pc->drives().all_saved()) status = kExitDiskNotSaved;
    if (!stopped.empty()) std::cerr << program_name << ": " << Printable(stopped) << "\n";
    for (size_t i = 1; i < messages.size(); ++i) std::cerr << program_name << ": then: " << Printable(messages[i]) << "\n";
    if (job.pc.report_path.empty()) {
      std::cout << DiskSummary(totals) << std::flush;
    } else if (!WriteDiskReport(job.pc.report_path, log, JobJson(job, status, messages))) {
      throw Refused{"the report " + Shown(job.pc.report_path) + " could not be written"};
    }
    return status;
  } catch (const Refused& refused) {
    std::cerr << program_name << ": " << Printable(refused.why) << "\n";
    return 2;
  }
}

}  // namespace pc::jobs
