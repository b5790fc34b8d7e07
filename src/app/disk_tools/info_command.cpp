/*
 * Runs `info`: reads the options and paths, summarises each image in turn, and prints text or a
 * single JSON object. Each path is first tried as a file the copier wrote and, failing that, as
 * one of the PC's image forms. Text goes out image by image, while JSON gathers in a writer and is
 * printed once at the end. An image that cannot be read sets the exit status and the loop goes on;
 * its reason travels in an `error` string the calls share.
 */
#include "app/disk_tools/info_command.h"

#include <iostream>
#include <optional>

#include "app/exit_status.h"
#include "app/disk_tools/image_summary.h"
#include "app/disk_tools/info_output.h"
#include "app/options/option.h"
#include "pc/host/host_read.h"
#include "pc/host/printable.h"

namespace app::disk_tools {

namespace {

struct InfoRequest {
  bool json = false, help = false;
};

// A parser returns whether the value was accepted, so returning the assignment sets the flag and
// reports success in one step.
constexpr Option<InfoRequest> kTable[] = {
    {.name = "--json", .help = "one JSON object: {\"images\": [...]}, an image each, or its error",
     .parse = [](const std::string&, InfoRequest& into, std::string&) { return into.json = true; }},
    {.name = "--help", .short_name = "-h", .help = "this text",
     .parse = [](const std::string&, InfoRequest& into, std::string&) { return into.help = true; }},
};
constexpr std::span<const Option<InfoRequest>> kInfoOptions = kTable;

// The whole file when it begins as a file the copier wrote does, else nothing; and nothing
// with why for a file that cannot be read as an image.
std::optional<std::vector<uint8_t>> ReadIfTdFile(const std::string& path, std::string& error) {
  std::optional<std::vector<uint8_t>> bytes = pc::ReadHostFile(path, {.most_bytes = pc::kMostImageFileBytes}, &error);
  // The size test comes before the two bytes are looked at, so an empty or one-byte file is simply
  // not the copier's. Here `error` stays empty; SummariseImageFile tells a failed read from
  // another kind of file by that alone.
  if (!bytes || bytes->size() < 2 || (*bytes)[0] != 'T' || (*bytes)[1] != 'D') return std::nullopt;
  return bytes;
}

}  // namespace

// A file the copier wrote is known by its header; any other goes to the PC's image forms as
// a drive would take it.
std::optional<ImageSummary> SummariseImageFile(const std::string& path, std::string& error) {
  // RunInfo passes the same string for every path. Left uncleared, the message of one bad image
  // would make the next one fail at the test below.
  error.clear();
  std::optional<std::vector<uint8_t>> bytes = ReadIfTdFile(path, error);
  if (!error.empty()) return std::nullopt;
  if (bytes) {
    // A file that begins with the two letters but has no header ReadTdFile accepts falls through
    // to the other image forms.
    if (std::optional<TdFile> td = ReadTdFile(*bytes)) {
      ImageSummary summary = SummariseTdFile(path, *td, bytes->size());
      if (summary.missing.empty()) return summary;
      // Cut short on the host: the tracks are lost, not uncopied, and a restore would stop.
      const uint64_t whole = copier_contract::kTdHeaderBytes + static_cast<uint64_t>(td->cylinders) * 2 * td->record_bytes;
      error = pc::Quoted(path) + ": the file is short: it ends at " + std::to_string(bytes->size()) + " of " +
              std::to_string(whole) + " bytes, without tracks " + Place(summary.missing.front()) + "-" +
              Place(summary.missing.back()) + " that its map says were read";
      return std::nullopt;
    }
  }
  std::optional<pc::ImageFileContent> image = pc::ReadImageFile(path, &error);
  if (!image) return std::nullopt;
  return SummariseDisk(path, *image);
}

std::string InfoUsage(CommandTable table) {
  // The table entry is found by its usage function, so the command's name is not repeated here.
  const auto info = [](const Command& command) { return command.usage == InfoUsage; };
  return CommandSynopsis(table, "usage: ", "", info) +
         "\n" +
         FlowedLines("", "Tells what is in each image: its form (raw, ImageDisk, a LibDsk format, or a file "
                         "that save wrote), kind and type, cylinders, sides and sectors (and the tracks that "
                         "differ), unformatted tracks, bad sectors, size, and a SHA-256 of the sector data in "
                         "track order, the same for two images of one disk in different forms.") +
         HelpLines(WordsOf(kInfoOptions)) + "Exit status: 0 every image was read; 2 one could not be, or bad arguments.\n";
}

int RunInfo(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table) {
  const std::string& program_name = program.name;
  InfoRequest request;
  std::vector<std::string> paths;
  std::string error;
  // --help needs no path. When the arguments parse but no path is given, `error` is still empty
  // and the operands from the command table fill it.
  if (!ReadCommandArguments(kInfoOptions, args, request, paths, error) || (!request.help && paths.empty())) {
    if (error.empty()) error = "takes " + std::string(CommandNamed(table, args[0])->operands) + " (see --help)";
    std::cerr << program_name << ": " << args[0] << ": " << pc::Printable(error) << "\n";
    return kExitBadArguments;
  }
  if (request.help) {
    std::cout << InfoUsage(table);
    return kExitOk;
  }
  int status = kExitOk;
  JsonWriter json;
  json.BeginObject().Key("images").BeginArray();
  for (const std::string& path : paths) {
    std::optional<ImageSummary> summary = SummariseImageFile(path, error);
    if (!summary) {
      // The status stays set whatever the later images give, so one unreadable image among many
      // still ends in 2.
      status = kExitBadArguments;
      std::cerr << program_name << ": " << pc::Printable(error) << "\n";
      if (request.json) json.BeginObject(JsonWriter::Layout::kOneLine).Key("path").String(path).Key("error").String(error).EndObject();
      continue;
    }
    if (request.json) WriteInfoJson(json, *summary);
    else std::cout << InfoText(*summary);
  }
  json.EndArray().EndObject();
  // Printed only now, so standard output gets one complete object; failures are in it as well as
  // on standard error.
  if (request.json) std::cout << json.text();
  return status;
}

}  // namespace app::disk_tools
