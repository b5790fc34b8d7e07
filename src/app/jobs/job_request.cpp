#include "app/jobs/job_request.h"

#include <algorithm>
#include <cctype>

namespace pc::jobs {

const char* const kJobUsage =
    "usage: trackdup copy SRC DST | save SRC FILE.TD | restore FILE.TD DST   [options]\n"
    "       trackdup init\n"
    "\n"
    "Runs one copy unattended: the copier itself, with keys pressed for it and a TRDUP.CFG\n"
    "of its own (the one in the current folder is neither read nor changed).\n"
    "  SRC, DST      disk images or floppy devices; a DST that does not exist is a new blank disk\n"
    "  --type T      the source type: 360K, 720K, 1.2M, 1.4M or Auto (default: the copier probes)\n"
    "  --verify      verify the tracks the copy has to format (copy and restore)\n"
    "  --sides S     double (default), 0 or 1 (copy only)\n"
    "  --range A-B   the cylinders A to B (copy only, with --type)\n"
    "  --report FILE every BIOS disk request of the run as JSON (see the man page)\n"
    "  --screen, --ems, --free-memory, --drive-speed, --clock as for a run; --dump-screen\n"
    "                writes the screen as the copy left it, before leaving clears it\n"
    "Without a screen a progress line goes to stderr; at the end a summary of the tracks read,\n"
    "written, formatted, verified and failed (unless --report is given).\n"
    "init writes the default TRDUP.CFG in the current folder; it never replaces one.\n"
    "Exit status: 0 every track came across; 1 a track failed or the copier stopped with a\n"
    "message (on stderr); 2 bad arguments or files; 4 a changed disk could not be saved to its\n"
    "file; 128+N ended by signal N (the disks saved first).\n";

namespace {

constexpr const char* kTypes[] = {"360K", "720K", "1.2M", "1.4M", "Auto"};

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::optional<std::string> TypeNamed(const std::string& text) {
  for (const char* type : kTypes)
    if (Upper(text) == Upper(type)) return std::string(type);
  return std::nullopt;
}

std::optional<int> Cylinder(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Options that a job sets itself: the drives, the folders and the keys are the job's.
bool SetByTheJob(const std::string& option) {
  return option == "--drive-a" || option == "--drive-b" || option == "--mount" || option == "--script";
}

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

std::nullopt_t Refuse(std::string* error, const std::string& message) {
  *error = message;
  return std::nullopt;
}

// What each job can honour: an image file fixes its own type, sides and range, and a file
// target is never formatted.
bool CheckSettings(const JobRequest& job, bool type_given, bool sides_given, std::string* error) {
  const std::string word = job.kind == JobKind::kCopy ? "copy" : job.kind == JobKind::kSave ? "save" : "restore";
  if (job.kind == JobKind::kRestore && type_given) return Fail(error, "restore: the image file holds its type; drop --type");
  if (job.kind == JobKind::kSave && job.verify) return Fail(error, "save: an image file is never formatted; drop --verify");
  if (job.kind != JobKind::kCopy && sides_given) return Fail(error, word + ": an image file holds both sides; drop --sides");
  if (job.kind != JobKind::kCopy && job.range) return Fail(error, word + ": an image file holds the whole disk; drop --range");
  if (!job.range) return true;
  if (job.type == "Auto") return Fail(error, "--range needs --type: the Auto probe copies the whole disk");
  int highest = (job.type == "360K" ? 39 : 79) + 2;
  if (job.range->last > highest || job.range->first > job.range->last) {
    return Fail(error, "--range: " + job.type + " takes cylinders from 0 to " + std::to_string(highest) +
                           ", the first not above the last");
  }
  return true;
}

}  // namespace

bool IsJobWord(const std::string& word) {
  return word == "copy" || word == "save" || word == "restore" || word == "init";
}

std::optional<JobRequest> ParseJobCommandLine(const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error) {
  JobRequest job;
  const std::string& word = args.at(0);
  job.kind = word == "copy" ? JobKind::kCopy : word == "save" ? JobKind::kSave : JobKind::kRestore;
  bool type_given = false, sides_given = false;
  auto job_option = [&](const std::string& option, const std::function<bool(std::string&)>& value) -> std::optional<bool> {
    std::string v;
    if (option == "--type") {
      if (!value(v)) return false;
      auto type = TypeNamed(v);
      if (!type) return Fail(error, "--type: expected 360K, 720K, 1.2M, 1.4M or Auto; got \"" + v + "\"");
      job.type = *type;
      type_given = true;
    } else if (option == "--verify") {
      job.verify = true;
    } else if (option == "--sides") {
      if (!value(v)) return false;
      if (v != "double" && v != "0" && v != "1") return Fail(error, "--sides: expected double, 0 or 1; got \"" + v + "\"");
      job.sides = v == "double" ? "Double" : "Side " + v;
      sides_given = true;
    } else if (option == "--range") {
      if (!value(v)) return false;
      size_t dash = v.find('-');
      auto first = Cylinder(v.substr(0, dash));
      auto last = dash == std::string::npos ? std::nullopt : Cylinder(v.substr(dash + 1));
      if (!first || !last) return Fail(error, "--range: expected FIRST-LAST, such as 0-39; got \"" + v + "\"");
      job.range = CylinderRange{*first, *last};
    } else if (SetByTheJob(option)) {
      return Fail(error, word + ": " + option + " is not for a job, which sets its drives, folders and keys itself");
    } else {
      return std::nullopt;
    }
    return true;
  };
  auto pc = ParseCommandLine({args.begin() + 1, args.end()}, stdout_is_terminal, error, job_option);
  if (!pc) return std::nullopt;
  job.pc = std::move(*pc);
  if (job.pc.help || job.pc.version) return job;
  // What is left of the command line are the job's two paths.
  std::vector<std::string> paths = std::move(job.pc.program_args);
  job.pc.program_args.clear();
  const char* expected = job.kind == JobKind::kCopy ? "SRC DST" : job.kind == JobKind::kSave ? "SRC FILE.TD" : "FILE.TD DST";
  if (paths.size() != 2) return Refuse(error, word + " takes " + expected + " (see --help)");
  job.source = paths[0];
  job.target = paths[1];
  if (!CheckSettings(job, type_given, sides_given, error)) return std::nullopt;
  return job;
}

}  // namespace pc::jobs
