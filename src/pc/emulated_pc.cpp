/*
 * Builds the services of the PC in the order they depend on each other, runs programs on them and
 * takes them down. Create returns nothing as soon as a step fails, and the destructor then runs
 * Shutdown on the half-built PC, so Shutdown has to cope with services that were not made yet.
 * During Run a global pointer names the current PC for code that reaches it through Running().
 */
#include "pc/emulated_pc.h"

#include <algorithm>
#include <filesystem>

#include "pc/host/output_file.h"
#include "pc/host/temp_folder.h"

namespace pc {

namespace {

// Set only while Run is under way; Running() dereferences it, so it may be called only then.
EmulatedPc* running = nullptr;

// C: is the current folder unless mounted otherwise; D: a private temp folder.
bool AddStandardMounts(std::vector<Mount>& mounts, std::vector<std::string>& temp_folders, std::string* error) {
  auto mounted = [&](char letter) {
    for (const Mount& m : mounts)
      if (m.letter == letter) return true;
    return false;
  };
  if (!mounted('C')) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) {
      *error = "drive C: is the current folder, and it cannot be found: " + ec.message();
      return false;
    }
    mounts.push_back({'C', here.string(), std::nullopt, false});
  }
  if (!mounted('D')) {
    std::string why;
    std::optional<std::string> folder = MakeTempFolder("trackdup-d-", &why);
    if (!folder) {
      *error = "cannot make a temp folder for drive D: " + why;
      return false;
    }
    // Recorded at once, so the folder is removed even when a later step of Create fails.
    temp_folders.push_back(*folder);
    mounts.push_back({'D', *folder, std::nullopt, false, true});
  }
  return true;
}

}  // namespace

EmulatedPc& EmulatedPc::Running() { return *running; }

// The parameter has been moved from, so the clock and the heap read options_; this relies on
// options_ being declared before them.
EmulatedPc::EmulatedPc(PcOptions options)
    : options_(std::move(options)),
      clock_(options_.virtual_clock ? Clock::Virtual(*options_.virtual_clock) : Clock::Host()),
      heap_(std::min(options_.free_memory, Heap::MaxFreeBytes())) {}

std::unique_ptr<EmulatedPc> EmulatedPc::Create(PcOptions options, std::string* error, Refused* refused) {
  Refused ignored;
  if (!refused) refused = &ignored;
  *refused = Refused::kOther;
  std::unique_ptr<EmulatedPc> pc(new EmulatedPc(std::move(options)));
  PcOptions& opts = pc->options_;
  // Taken over before the first step that can fail, so that Shutdown removes the caller's folders
  // in that case too.
  pc->temp_folders_ = opts.temp_folders;

  if (!AddStandardMounts(opts.mounts, pc->temp_folders_, error)) return nullptr;
  pc->dos_ = std::make_unique<Dos>(pc->vectors_, pc->memory_, pc->clock_, opts.mounts);
  pc->drives_ = std::make_unique<DisketteDrives>(pc->memory_, pc->clock_, opts.drive_speed);
  if (opts.keep_disk_requests) pc->drives_->log().KeepRequests();
  int refused_drive = -1;
  if (!pc->drives_->SetUp(opts.drive_a, opts.drive_b, error, &refused_drive)) {
    // The number stays -1 unless SetUp names a drive, and then the reason remains kOther.
    if (refused_drive >= 0) *refused = refused_drive == 0 ? Refused::kDriveA : Refused::kDriveB;
    return nullptr;
  }
  pc->drives_->Install(pc->vectors_);
  pc->video_.Install(pc->vectors_);
  if (opts.ems_pages) {
    pc->ems_ = std::make_unique<EmsManager>(pc->memory_, *opts.ems_pages, opts.ems_frame_segment);
    pc->ems_->Install(pc->vectors_);
  }
  if (opts.terminal) {
    pc->front_end_ = MakeTerminalFrontEnd(opts.ctrl_c_raises_sigint);
    if (!pc->front_end_) {
      *error = "the terminal cannot show the screen (check TERM)";
      *refused = Refused::kTerminal;
      return nullptr;
    }
  }
  if (opts.script) {
    // The steps are moved out, so options_.script holds no usable script from here on.
    pc->script_ = std::make_unique<ScriptRunner>(std::move(*opts.script), pc->video_, pc->keyboard_, *pc->drives_,
                                                 opts.script_hooks);
  }
  // Comes last because it takes plain pointers to the front end and the script, either of which
  // may be null. The clock's callback below holds a plain pointer to the loop in turn, so the loop
  // must exist whenever time is spent.
  pc->run_loop_ = std::make_unique<RunLoop>(pc->vectors_, pc->keyboard_, pc->video_, *pc->drives_, pc->watch_,
                                            pc->front_end_.get(), pc->script_.get());
  // Drive time and delays show the screen as it stands for them: each mark of the track
  // map is seen for the time its operation takes.
  pc->clock_.SetBeforeTimePasses([run_loop = pc->run_loop_.get()] { run_loop->Present(true); });
  return pc;
}

EmulatedPc::~EmulatedPc() { Shutdown(); }

void EmulatedPc::Shutdown() {
  // An explicit call is followed by the destructor's, which must not write the dumps or close the
  // disks again.
  if (shut_down_) return;
  shut_down_ = true;
  if (front_end_) front_end_->Restore();
  std::string why;
  // A dump that fails is only noted, so the disks are still closed and the folders removed.
  if (!options_.dump_screen_path.empty() && !WriteOutputFile(options_.dump_screen_path, video_.AllRows(), &why))
    unwritten_dumps_.push_back(options_.dump_screen_path);
  if (!options_.dump_colours_path.empty() && !WriteOutputFile(options_.dump_colours_path, video_.AllAttributes(), &why))
    unwritten_dumps_.push_back(options_.dump_colours_path);
  if (drives_) drives_->Shutdown();
  // The Dos object goes before the folders its drives are mounted on, and dos() must not be used
  // afterwards.
  dos_.reset();
  for (const std::string& folder : temp_folders_) {
    std::error_code ignored;
    // The error_code form reports failure without throwing, which matters because the destructor
    // comes through here.
    std::filesystem::remove_all(folder, ignored);
  }
}

RunResult EmulatedPc::Run(const Program& program, const std::vector<std::string>& args) {
  EmulatedPc* previous = running;
  running = this;
  RunResult result = run_loop_->Run(program, args);
  // Puts back the former PC rather than null, so a run started inside another PC's run leaves the
  // outer one current.
  running = previous;
  return result;
}

void EmulatedPc::Tone(bool on) {
  // A headless PC has no front end, and the tone is then silently dropped.
  if (front_end_) front_end_->Tone(on);
}

void EmulatedPc::SpendTime(uint32_t milliseconds) {
  clock_.Spend(milliseconds);
  watch_.NoteActivity();
}

}  // namespace pc
