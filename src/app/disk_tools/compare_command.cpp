/*
 * Compares two disks and prints the result as text or JSON. RunCompare reads the command line,
 * opens A and then B, and has CompareDisks compare them, which also fills in A's tracks as read.
 * FilesOf uses those tracks to find the files of A that the differences fall in, so it must run
 * after the comparison. The exit status comes from the comparison alone.
 */
#include "app/disk_tools/compare_command.h"

#include <iostream>

#include "app/disk_tools/compare_output.h"
#include "app/disk_tools/shape_named.h"
#include "app/exit_status.h"
#include "app/options/option.h"
#include "pc/host/printable.h"

namespace app::disk_tools {

namespace {

struct CompareRequest {
  bool json = false, help = false;
  std::optional<DiskShape> shape;  // --type, for both disks
};

// Each parser returns whether it took the value; the flags do that with an assignment that sets
// the field and yields true.
constexpr Option<CompareRequest> kTable[] = {
    {.name = "--json", .help = "one JSON object: the disks, the sectors that differ and the files they fall in",
     .parse = [](const std::string&, CompareRequest& into, std::string&) { return into.json = true; }},
    {.name = "--type", .value = "TYPE", .help = "both disks' format, 360K, 720K, 1.2M, 1.4M or another known one, when\n"
                                                "their first tracks cannot tell it (default: found on each disk)",
     .parse = [](const std::string& v, CompareRequest& into, std::string& why) {
       return ParseShapeNamed(v, into.shape, why);
     }},
    {.name = "--help", .short_name = "-h", .help = "this text",
     .parse = [](const std::string&, CompareRequest& into, std::string&) { return into.help = true; }},
};
constexpr std::span<const Option<CompareRequest>> kCompareOptions = kTable;

// What A's file system holds where the disks differ, read from A's sectors as compared.
std::optional<std::vector<Damage>> FilesOf(const DiskComparison& comparison, const DiskShape& shape,
                                           const std::vector<ComparedTrack>& a_tracks) {
  // Gives nullopt both when the disks do not differ and when A holds no readable FAT volume.
  const std::vector<SectorPlace> differences = comparison.Differences();
  if (differences.empty()) return std::nullopt;
  const auto sectors = static_cast<uint32_t>(shape.sectors);
  const SectorReader read = [&](uint32_t logical) -> std::optional<Sector> {
    // Undoes the numbering made at the end of this function: tracks in order of cylinder, then
    // side, sectors from 0. With 18 sectors a track, logical sector 40 is index 4 of a_tracks[2],
    // the fifth sector of cylinder 1, side 0 on a two-sided disk.
    const ComparedTrack& track = a_tracks[logical / sectors];
    const uint32_t index = logical % sectors;
    // A sector that was unreadable or missing is reported as absent, so the file system is not
    // read from bytes that never came from the disk.
    if (track.read.status[index] != pc::disk_status::kOk || track.missing[index]) return std::nullopt;
    Sector sector;
    std::copy_n(track.read.data.begin() + index * kSectorBytes, kSectorBytes, sector.begin());
    return sector;
  };
  const FatVolume volume = FatVolume::Read(read, static_cast<uint32_t>(a_tracks.size()) * sectors);
  if (!volume.readable()) return std::nullopt;
  std::vector<uint32_t> logical;
  // Sector numbers on a disk start at 1, logical ones at 0, hence the -1: cylinder 1, side 0,
  // sector 5 with 2 heads and 18 sectors is (1 * 2 + 0) * 18 + 5 - 1 = 40.
  for (const SectorPlace& place : differences)
    logical.push_back(static_cast<uint32_t>((place.cylinder * shape.heads + place.head) * shape.sectors + place.sector - 1));
  return DamageOf(volume, logical, {});
}

}  // namespace

std::string CompareUsage(CommandTable table) {
  // Finds this command's row by its usage function, so the word itself is not repeated here.
  const auto compare = [](const Command& command) { return command.usage == CompareUsage; };
  return CommandSynopsis(table, "usage: ", "", compare) + "\n" +
         FlowedLines("", "Compares two disks sector by sector in track order: images of any form (raw, "
                         "ImageDisk, a LibDsk format, a file that save wrote) or floppy devices, each "
                         "PATH[,kind=3.5|5.25][,faults=FILE] as for --drive-a. Tells their formats (disks of "
                         "two formats differ at once), the sectors whose data differs, those only one disk "
                         "has, those unreadable on either (unreadable on both is no difference), the first " +
                             std::to_string(kListedSectors) +
                             " of each as CYLINDER/SIDE/SECTOR, and the files of A's FAT file system the "
                             "differences fall in.") +
         HelpLines(WordsOf(kCompareOptions)) +
         FlowedLines("", "Exit status: 0 the disks are the same; 1 they differ; 2 one could not be read, or "
                         "bad arguments.");
}

int RunCompare(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table) {
  CompareRequest request;
  std::vector<std::string> operands;
  std::string error;
  const std::string prefix = program.name + ": " + args[0] + ": ";
  // --help lifts the demand for two operands, so it works alone.
  if (!ReadCommandArguments(kCompareOptions, args, request, operands, error) || (!request.help && operands.size() != 2)) {
    // An empty error means the operand count was wrong; the text is built from the table's row:
    // "takes A B (see --help)".
    if (error.empty()) error = "takes " + std::string(CommandNamed(table, args[0])->operands) + " (see --help)";
    std::cerr << prefix << pc::Printable(error) << "\n";
    return kExitBadArguments;
  }
  if (request.help) {
    std::cout << CompareUsage(table);
    return kExitOk;
  }
  std::optional<ComparedDisk> a = ComparedDisk::Open(operands[0], &error, request.shape);
  // B is opened only if A was, so `error` still tells of the disk that failed, and whether `a` is
  // set decides the letter in the message.
  std::optional<ComparedDisk> b = a ? ComparedDisk::Open(operands[1], &error, request.shape) : std::nullopt;
  if (!b) {
    std::cerr << prefix << (a ? "B: " : "A: ") << pc::Printable(error) << "\n";
    return kExitBadArguments;
  }
  std::vector<ComparedTrack> a_tracks;
  // The result points at `a` and `b` instead of owning them, so both must stay in place until the
  // output is written.
  CompareResult result{operands[0], operands[1], &*a, &*b, CompareDisks(*a, *b, &a_tracks), std::nullopt};
  result.files = FilesOf(result.comparison, a->shape(), a_tracks);
  if (request.json) {
    JsonWriter json;
    WriteCompareJson(json, result);
    std::cout << json.text();
  } else {
    std::cout << CompareText(result);
  }
  return result.comparison.same() ? kExitOk : kExitDisksDiffer;
}

}  // namespace app::disk_tools
