/*
 * Runs `rescue`: checks the command line, reads a disk into an image through the rescue engine,
 * and reports how it went. The arguments first become a request and a set of image paths; files
 * that coincide are refused before the disk is opened. The engine then makes the passes, calling
 * back here for progress and to ask whether to stop. Its final state yields the totals, from which
 * come the exit status, the summary, the sector map and the report. Once Rescue has begun, every
 * way out goes through one closing step, so a refusal reaches the report too.
 */
#include "app/disk_tools/rescue_command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "app/disk_tools/disk_reader.h"
#include "app/disk_tools/rescue_engine.h"
#include "app/disk_tools/rescue_progress.h"
#include "app/disk_tools/rescue_report.h"
#include "app/disk_tools/shape_named.h"
#include "app/exit_status.h"
#include "app/options/option.h"
#include "app/options/option_values.h"
#include "app/run_end.h"
#include "pc/disk/disk_argument.h"
#include "pc/disk/image_forms.h"
#include "pc/host/output_file.h"
#include "pc/host/printable.h"
#include "pc/host/stop_signals.h"

namespace app::disk_tools {

namespace {

// An empty string means the option was not given: PathsOf then picks the mapfile's name.
struct RescueRequest {
  int passes = kDefaultRescuePasses;
  std::optional<DiskShape> shape;  // --type: else the shape is found on the disk
  std::string mapfile, map, report;
  bool quiet = false, help = false;
};

bool SetPasses(const std::string& value, RescueRequest& into, std::string& why) {
  uint64_t passes = 0;
  // The limit of 99 goes to ParseNumber, while zero is a number it can return and is refused here:
  // without a first pass nothing would be read.
  if (!ParseNumber(value, 99, passes) || passes == 0) {
    why = "expected a number of passes from 1 to 99; got \"" + value + "\"";
    return false;
  }
  into.passes = static_cast<int>(passes);
  return true;
}

constexpr Option<RescueRequest> kTable[] = {
    {.name = "--passes", .value = "N", .help = "pass 1 reads every track; the others go back to the sectors not read yet\n"
                                               "(default: 4)",
     .parse = SetPasses},
    {.name = "--type", .value = "TYPE", .help = "the disk's format, 360K, 720K, 1.2M, 1.4M or another known one, when\n"
                                                "its first tracks cannot tell it (default: found on the disk)",
     .parse = [](const std::string& v, RescueRequest& into, std::string& why) {
       return ParseShapeNamed(v, into.shape, why);
     }},
    {.name = "--mapfile", .value = "FILE", .help = "the mapfile of a raw IMAGE (default: IMAGE.map)",
     .parse = [](const std::string& v, RescueRequest& into, std::string&) { return !(into.mapfile = v).empty(); }},
    {.name = "--map", .value = "FILE.svg", .help = "a picture of every sector in the state the rescue left it",
     .parse = [](const std::string& v, RescueRequest& into, std::string& why) { return CanWriteFile(into.map = v, why); }},
    {.name = "--report", .value = "FILE", .help = "a JSON report: every sector that did not read at once, the files hurt,\n"
                                                  "the totals (- for standard output)",
     .parse = [](const std::string& v, RescueRequest& into, std::string& why) {
       // "-" is accepted before the check, which would otherwise try it as the name of a file.
       return (into.report = v) == kStandardOutput || CanWriteFile(v, why);
     }},
    {.name = "--quiet", .short_name = "-q", .help = "no progress line and no summary: the exit status and errors only",
     .parse = [](const std::string&, RescueRequest& into, std::string&) { return into.quiet = true; }},
    {.name = "--help", .short_name = "-h", .help = "this text",
     .parse = [](const std::string&, RescueRequest& into, std::string&) { return into.help = true; }},
};
constexpr std::span<const Option<RescueRequest>> kRescueOptions = kTable;

// Raw for the suffixes of a raw image, else ImageDisk, which keeps each sector's status.
RescueImagePaths PathsOf(const std::string& image, const std::string& mapfile) {
  std::string extension = std::filesystem::path(image).extension().string();
  // Lower case first, so "DISK.IMG" matches ".img". The character goes in as unsigned because
  // tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto& raw = pc::FormNamed("raw")->extensions;
  // A name without an extension counts as ImageDisk, and so does one with an unknown extension.
  // The empty mapfile returned with that form makes SameFiles pass over it.
  if (extension.empty() || std::find(raw.begin(), raw.end(), extension) == raw.end())
    return {RescueImageForm::kImageDisk, image, ""};
  // The suffix is added, not swapped: "a.img" gets "a.img.map".
  return {RescueImageForm::kRaw, image, mapfile.empty() ? image + ".map" : mapfile};
}

// Why two of the files named are one, or nothing: an output over the image or a disk is lost.
std::string SameFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  // Each pair is compared once. The first pair found is the one reported, so the order of the list
  // decides which names the message gives.
  for (size_t i = 0; i < files.size(); ++i)
    for (size_t j = i + 1; j < files.size(); ++j) {
      std::error_code error;
      const std::string& a = files[i].second;
      const std::string& b = files[j].second;
      // An empty path is a file not in use, and two of those must not count as the same one.
      if (a.empty() || b.empty() || a == kStandardOutput) continue;
      // Equal names are caught even when the file does not exist yet; equivalent() adds links and
      // other spellings of one existing file. With an error code it returns false for files it
      // cannot find instead of throwing.
      if (a == b || std::filesystem::equivalent(a, b, error))
        return files[i].first + " and " + files[j].first + " are the same file, " + pc::Quoted(a);
    }
  return "";
}

const char* EndWord(RescueRun::End end) {
  switch (end) {
    case RescueRun::End::kDone: return "done";
    case RescueRun::End::kStopped: return "stopped";
    case RescueRun::End::kRefused: return "refused";
    case RescueRun::End::kFailed: return "failed";
  }
  // Reached only by a value outside the four named; it keeps the function from running off its
  // end.
  return "failed";
}

// Exists only once the engine has run without refusing. Its absence is how the report's head knows
// to write "refused".
struct Rescued {
  RescueRun run;
  RescueResult result;
};

// The report's head: what was asked and how it ended, then what the passes found.
void WriteRescueHead(JsonWriter& json, const std::vector<std::string>& operands, const RescueImagePaths& paths,
                     const RescueRequest& request, const Rescued* rescued, int status) {
  json.Key("rescue").BeginObject();
  json.Key("source").String(operands[0]).Key("image").String(paths.image);
  json.Key("form").String(paths.form == RescueImageForm::kRaw ? "raw" : "imd");
  // Only the raw form has this member; the ImageDisk form keeps each sector's status in the image
  // itself.
  if (paths.form == RescueImageForm::kRaw) json.Key("mapfile").String(paths.mapfile);
  json.Key("passes").Number(request.passes).Key("exit_status").Number(status);
  json.Key("end").String(rescued ? EndWord(rescued->run.end) : "refused");
  if (rescued) {
    json.Key("track_reads").Number(rescued->run.track_reads).Key("sector_reads").Number(rescued->run.sector_reads);
    json.Key("found");
    WriteRescueJson(json, rescued->result);
  }
  json.EndObject();
}

int Rescue(const RescueRequest& request, const std::vector<std::string>& operands, const std::string& program_name) {
  // Caught from the start, so that a Ctrl-C during the passes is seen by the `stop` callback below
  // instead of ending the program at once.
  pc::CatchStopSignals();
  const RescueImagePaths paths = PathsOf(operands[1], request.mapfile);
  // Declared ahead of the two lambdas, which hold it by reference: they see it empty on an early
  // refusal and filled after the passes.
  std::optional<Rescued> rescued;
  std::vector<RunOutput> outputs;
  const auto head = [&](JsonWriter& json, int status) {
    WriteRescueHead(json, operands, paths, request, rescued ? &*rescued : nullptr, status);
  };
  // The report goes in front of the other outputs. A refusal hands its message over here; the last
  // return passes an empty one, as any message has been printed by then.
  const auto end = [&](int status, const std::string& refused) {
    outputs.insert(outputs.begin(), ReportOutput(request.report, nullptr, head, refused));
    return EndRun({nullptr, status, refused}, outputs, program_name);
  };
  std::string error;
  // Parsed here for the path alone. If that fails, SameFiles gets an empty path and passes over
  // it, and DiskReader::Open below is left to tell what is wrong.
  const std::optional<pc::DiskSpec> source = pc::ParseDiskWords(operands[0], &error);
  std::string same = SameFiles({{"SRC", source ? source->path : ""}, {"IMAGE", paths.image}, {"--mapfile", paths.mapfile},
                                {"--report", request.report}, {"--map", request.map}});
  if (!same.empty()) return end(kExitBadArguments, same);
  // Given the shape from --type if there was one; an empty shape leaves it to be found on the
  // disk.
  std::optional<DiskReader> reader = DiskReader::Open(operands[0], &error, request.shape);
  if (!reader) return end(kExitBadArguments, error);

  RescueProgress progress(std::cerr, isatty(STDERR_FILENO) != 0, request.passes);
  RescueOptions options;
  options.passes = request.passes;
  options.checkpoint_wait = std::chrono::seconds(1);
  options.image = paths;
  options.started = std::time(nullptr);
  options.stop = [] { return pc::StopSignal() != 0; };
  // Holds `progress` by reference, which is fine as RunRescue returns before it goes out of scope.
  // With --quiet no callback is set at all.
  if (!request.quiet) options.progress = [&](const RescueState& state) { progress.Note(state); };
  RescueRun run = RunRescue(reader->medium(), reader->shape(), options);
  // Before anything else is printed, so that no message lands on the progress line.
  if (!request.quiet) progress.Finish();
  // Returns before `rescued` is filled and before the map is queued, so a refused run draws no
  // picture.
  if (run.end == RescueRun::End::kRefused) return end(kExitBadArguments, run.message);
  rescued = Rescued{run, ResultOf(run.state)};
  const RescueTotals& totals = rescued->result.totals;
  // Sectors never tried count like unreadable ones: 0 and 0 give success, while 0 unreadable and 5
  // not tried do not.
  int status = totals.unreadable + totals.not_tried == 0 ? kExitOk : kExitJobFailed;
  // Comes after the totals on purpose: an engine failure outranks them, even if every sector had
  // been read by then. The results so far still go to the summary, map and report.
  if (run.end == RescueRun::End::kFailed) {
    std::cerr << program_name << ": " << pc::Printable(run.message) << "\n";
    status = kExitBadArguments;
  }
  if (run.end == RescueRun::End::kStopped)
    std::cerr << program_name << ": stopped; " << pc::Printable(pc::Quoted(paths.image))
              << " holds what was read: the same command line goes on from there\n";
  // A report on standard output stands in for the summary there.
  if (!request.quiet && request.report != kStandardOutput) std::cout << RescueSummary(rescued->result) << std::flush;
  const std::string title = source->path + " (" + std::to_string(reader->shape().cylinders) + " cylinders, " +
                            std::to_string(reader->shape().heads) + " sides, " + std::to_string(reader->shape().sectors) +
                            " sectors)";
  // The lambda refers to locals of this function, so the outputs must be written before it
  // returns; the call to `end` in the return statement sees to that.
  outputs.push_back({"--map", request.map, [&](const std::string& path, int) {
                       std::string why;
                       return pc::WriteOutputFile(path, SectorMapSvg(RescueSectorMap(rescued->run.state, title)), &why);
                     }});
  return end(status, "");
}

}  // namespace

std::string RescueUsage(CommandTable table) {
  const auto rescue = [](const Command& command) { return command.usage == RescueUsage; };
  return CommandSynopsis(table, "usage: ", "", rescue) + "\n" +
         FlowedLines("", "Reads the disk SRC into IMAGE as well as it can be read: pass 1 reads each track "
                         "whole, each later pass tries the sectors still unread again one at a time, the head "
                         "moved away and back before each try; a sector whose good reads differ is weak. IMAGE "
                         "is ImageDisk (each sector's status kept), or raw for .img/.ima/.vfd/.flp with a "
                         "mapfile beside it. Run onto an IMAGE an earlier rescue left, it reads only what that "
                         "did not get; a file no rescue made, or one of another disk, is refused. It tells "
                         "which files are hurt.") +
         HelpLines(WordsOf(kRescueOptions)) +
         "Exit status: 0 every sector read; 1 some are unreadable; 2 refused or an error;\n"
         "128+N stopped by signal N (130 for Ctrl-C): the same line goes on.\n";
}

int RunRescueCommand(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table) {
  RescueRequest request;
  std::vector<std::string> operands;
  std::string error;
  // Rescue indexes operands 0 and 1 without a test of its own and relies on this check for exactly
  // two. --help is let through with any number.
  if (!ReadCommandArguments(kRescueOptions, args, request, operands, error) ||
      (!request.help && operands.size() != 2)) {
    // An empty `error` means the options were fine and only the number of operands was wrong, so
    // the message comes from the command table.
    if (error.empty()) error = "takes " + std::string(CommandNamed(table, args[0])->operands) + " (see --help)";
    std::cerr << program.name << ": " << args[0] << ": " << pc::Printable(error) << "\n";
    return kExitBadArguments;
  }
  if (request.help) {
    std::cout << RescueUsage(table);
    return kExitOk;
  }
  return Rescue(request, operands, program.name);
}

}  // namespace app::disk_tools
