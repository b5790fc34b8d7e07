/*
 * Turns a job's words into a JobRequest, or into nothing plus one message. Each option is looked
 * up by name and its parser writes straight into the request being built; the two words left over
 * are then read as disks, and the settings are checked against the job's kind. That order matters:
 * the check can compare options with each other only once all of them are read, whatever order
 * they were typed in. The same option tables also feed the usage text, so parsing and help draw on
 * one source.
 */
#include "app/jobs/job_request.h"

#include <algorithm>

#include "app/jobs/config_file.h"
#include "app/options/option_values.h"
#include "pc/host/printable.h"

namespace app::jobs {

namespace {

using Into = JobRequest;

// The constant false lets a caller store the message and refuse in a single return statement.
bool Fail(std::string& why, const std::string& message) {
  why = message;
  return false;
}

// The type is replaced only when the value is accepted. type_given records that the option was
// there at all, so CheckSettings can refuse `restore --type Auto` although Auto is also the
// default.
bool SetType(const std::string& value, Into& job, std::string& why) {
  std::optional<std::string> type = CopierType(value, true, why);
  if (type) job.type = *type;
  // An assignment, not a comparison: the flag stored is also the success returned.
  return job.type_given = type.has_value();
}

bool SetSides(const std::string& value, Into& job, std::string& why) {
  std::optional<std::string> sides = CopierSides(value, why);
  if (sides) job.sides = *sides;
  return job.sides_given = sides.has_value();
}

// Checks only the shape of the value. Whether the cylinders fit the disk is left to CheckSettings,
// since --type may come later on the command line.
bool SetRange(const std::string& value, Into& job, std::string& why) {
  auto range = ParseRange(value, 99);
  if (!range) return Fail(why, "expected FIRST-LAST, such as 0-39; got \"" + value + "\"");
  job.range = CylinderRange{range->first, range->second};
  return true;
}

// A parser returns true when it took the value. The flags' lambdas return the assignment itself,
// which is true, and --format returns false for an empty FORM.
constexpr Option<Into> kTable[] = {
    {.name = "--type", .value = "T", .help = "the source type: 360K, 720K, 1.2M, 1.4M or Auto (default: the copier probes)",
     .parse = SetType},
    {.name = "--verify", .help = "verify the tracks the copy has to format (copy and restore)",
     .parse = [](const std::string&, Into& job, std::string&) { return job.verify = true; }},
    {.name = "--sides", .value = "S", .help = "double (default), 0 or 1 (copy only)", .parse = SetSides},
    {.name = "--format", .value = "FORM", .help = "the form of a new DST: raw, imd or a LibDsk form such as edsk (default:\n"
                                                     "as its extension says)",
     .parse = [](const std::string& v, Into& job, std::string&) { return !(job.format = v).empty(); }},
    {.name = "--quiet", .short_name = "-q", .help = "no progress line and no summary: the exit status and errors only",
     .parse = [](const std::string&, Into& job, std::string&) { return job.quiet = true; }},
    {.name = "--range", .value = "FIRST-LAST", .help = "the cylinders FIRST-LAST, such as 0-39 (copy only, with --type)", .parse = SetRange},
};

// What each job can honour: an image file fixes its own type, sides and range, and a file
// target is never formatted.
bool CheckSettings(const JobRequest& job, std::string* error) {
  const std::string& word = job.word;
  std::string& why = *error;
  if (job.kind == JobKind::kRestore && job.type_given) return Fail(why, "restore: the image file holds its type; drop --type");
  if (job.kind == JobKind::kSave && job.verify) return Fail(why, "save: an image file is never formatted; drop --verify");
  if (job.kind != JobKind::kCopy && job.sides_given) return Fail(why, word + ": an image file holds both sides; drop --sides");
  if (job.kind != JobKind::kCopy && job.range) return Fail(why, word + ": an image file holds the whole disk; drop --range");
  if (job.kind == JobKind::kSave && !job.format.empty()) return Fail(why, "save: the image file has a form of its own; drop --format");
  // From here on the job is a copy, as a range on a save or restore was refused above.
  if (!job.range) return true;
  // Holds for the default as well as for a typed `--type Auto`: without a definite type there is
  // no highest cylinder to test against.
  if (job.type == "Auto") return Fail(why, "--range needs --type: the Auto probe copies the whole disk");
  const int highest = HighestCylinder(job.type);
  // Testing last against the limit and first against last also bounds first. With a highest of 39,
  // 0-39 passes, 0-40 fails the first test and 10-5 the second.
  if (job.range->last > highest || job.range->first > job.range->last) {
    return Fail(why, "--range: " + job.type + " takes cylinders from 0 to " + std::to_string(highest) +
                         ", the first not above the last");
  }
  return true;
}

// SRC or DST read as a drive's DISK: PATH[,ro][,kind=K][,format=FORM], ",," for a comma
// in the path. A job makes a DST that does not exist itself, so ,new means nothing to it;
// an image file (save's or restore's FILE.TD) is no disk and takes no option.
std::optional<pc::DiskSpec> JobDisk(const std::string& text, const std::string& role, bool image_file,
                                    std::string& why) {
  std::string error;
  std::optional<pc::DiskSpec> disk = pc::ParseDiskWords(text, &error);
  // Whether anything beyond a bare path was given. Evaluating `disk &&` first keeps a failed parse
  // from being dereferenced.
  const bool options = disk && (disk->write_protected || disk->kind != pc::DiskSpec::Kind::kFromDisk ||
                                !disk->format.empty() || !disk->faults.empty() || disk->new_disk);
  // The first matching case gives the message, and only the final else returns the disk. The order
  // counts: a failed parse must come before the cases that dereference the disk, and ,new has its
  // own message even on an image file.
  if (!disk) why = role + ": " + error;
  else if (disk->new_disk)
    why = role + ": a job makes a DST that does not exist as a new disk itself; drop ,new";
  else if (image_file && options)
    why = role + ": " + pc::Quoted(disk->path) + " is an image file, not a disk: it takes no ,ro, ,kind=, ,format= or ,faults=";
  else if (role == "SRC" && !disk->format.empty())
    why = "SRC: format= is the form of a new DST";
  else
    return disk;
  return std::nullopt;
}

// The job's two paths with what they say after them.
bool ReadJobDisks(const std::vector<std::string>& paths, JobRequest& job, std::string& why) {
  // SRC is read first, so when both are bad the message is about SRC. The request is not touched
  // until both have passed.
  auto source = JobDisk(paths[0], "SRC", job.kind == JobKind::kRestore, why);
  if (!source) return false;
  auto target = JobDisk(paths[1], "DST", job.kind == JobKind::kSave, why);
  if (!target) return false;
  // The form may be given in either place, or in both if they agree: `,format=imd` with `--format
  // imd` passes, with `--format raw` it is refused.
  if (!target->format.empty() && !job.format.empty() && target->format != job.format)
    return Fail(why, "DST: format=" + target->format + " and --format " + job.format + " disagree");
  job.source = source->path;
  job.target = target->path;
  job.source_kind = source->kind;
  job.target_kind = target->kind;
  job.target_read_only = target->write_protected;
  job.source_faults = source->faults;
  job.target_faults = target->faults;
  // Afterwards job.format alone holds the form, from whichever place gave it; an empty one here
  // must not wipe out what --format set.
  if (!target->format.empty()) job.format = target->format;
  return true;
}

}  // namespace

// Gives the private table the external name declared in the header. The span takes its length from
// the array, so a new row reaches both the parser and the usage text.
const std::span<const Option<JobRequest>> kJobOptions = kTable;

std::optional<JobRequest> ParseJobCommandLine(JobKind kind, std::string_view operands,
                                              const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error) {
  JobRequest job;
  // at() throws on an empty args, so the begin() + 1 further down always has a word to skip.
  const std::string& word = args.at(0);
  job.kind = kind;
  job.word = word;
  job.pc.pc_options.terminal = stdout_is_terminal;
  // The job's own options first, then a run's, but those a job sets itself.
  OptionFinder find = [&](std::string_view name, std::string& refusal) -> std::optional<FoundOption> {
    // Bind ties the option to this request, so a name found in both tables goes to the job's own.
    if (const Option<Into>* option = FindOption(kJobOptions, name)) return Bind(*option, job);
    const Option<LaunchRequest>* option = FindOption(kRunOptions, name);
    // A name in neither table returns nothing and leaves refusal untouched, unlike a run's option
    // that a job sets itself, which gets its own explanation.
    if (!option) return std::nullopt;
    if (!option->set_by_job) return Bind(*option, job.pc);
    refusal = word + ": " + std::string(name) + " is not for a job, which sets its drives, folders and keys itself";
    return std::nullopt;
  };
  // What is left of the command line are the job's two paths.
  std::vector<std::string> paths;
  if (!ReadArguments({args.begin() + 1, args.end()}, find, paths, *error)) return std::nullopt;
  // Returns before the paths are counted, so `copy --help` works without SRC and DST.
  if (job.pc.help || job.pc.version) return job;
  SettleDefaults(job.pc);
  // Must precede ReadJobDisks, which indexes paths[0] and paths[1] unchecked.
  if (paths.size() != 2) {
    *error = word + " takes " + std::string(operands) + " (see --help)";
    return std::nullopt;
  }
  // The disks come first because they may add the form to the request; the || stops at the first
  // failure, so its message is not overwritten.
  if (!ReadJobDisks(paths, job, *error) || !CheckSettings(job, error)) return std::nullopt;
  return job;
}

// Builds the help from the tables, but the exit statuses are plain text here and have to be kept
// in step with what RunJob returns.
std::string JobUsage(CommandTable table) {
  // A command counts as a job when its row names this very function as its usage; those rows are
  // listed first, the others after them.
  const auto is_job = [](const Command& command) { return command.usage == JobUsage; };
  const auto other = [](const Command& command) { return command.usage != JobUsage; };
  // The blank prefix is as wide as "usage: ", seven characters, so the rows of both lists line up.
  return CommandSynopsis(table, "usage: ", "       ", is_job) + CommandSynopsis(table, "       ", "       ", other) +
         "       (each of these with options of its own: trackdup WORD --help)\n"
         "\n"
         "Runs one copy unattended: the copier itself, with keys pressed for it and a TRDUP.CFG\n"
         "of its own (the one in the current folder is neither read nor changed).\n"
         "  SRC, DST      disk images or floppy devices, PATH[,ro][,kind=3.5|5.25][,format=FORM]\n"
         "                [,faults=FILE] as for --drive-a (,, for a comma); a DST that does not\n"
         "                exist is a new blank disk\n" +
         HelpLines(WordsOf(kJobOptions)) + "and those of a run (see trackdup --help) but the drives, folders and keys:\n" +
         SynopsisLines("  ", WordsOf(kRunOptions, true), "") +
         "--dump-screen writes the screen as the copy left it, before leaving clears it.\n"
         "Without a screen a progress line goes to stderr; at the end a summary of the tracks read,\n"
         "written, formatted, verified and failed (unless --report is given).\n"
         "init writes TRDUP.CFG in the current folder; it replaces one only with --replace.\n"
         "Exit status: 0 every track came across; 1 a track failed or the copier stopped with a\n"
         "message (on stderr); 2 bad arguments or files; 4 a changed disk could not be saved to its\n"
         "file; 128+N ended by signal N (the disks saved first).\n";
}

}  // namespace app::jobs
