/*
 * Defines the options of a run as one table and builds the LaunchRequest from them.
 * ParseCommandLine sets the screen's default, lets ReadArguments call the rows' parsers on the
 * request, then loads the script and settles the clock, in that order, since the last two depend
 * on what the options said. A failure at any step but the last gives no request at all, so a
 * parser may leave its field half set when it refuses. RunUsage makes the help from the same
 * table, so a new row shows up in both.
 */
#include "app/options/run_options.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "app/options/option_values.h"
#include "pc/disk/image_forms.h"

namespace app {

namespace {

using Into = LaunchRequest;

// Returns false so that a parser can give its reason and refuse in one expression, as in `ok ||
// Fail(why, ...)`.
bool Fail(std::string& why, std::string message) {
  why = std::move(message);
  return false;
}

// Disks join the line in the order of their options. When the text does not parse, the line stays
// as it was and `why` comes from ParseDiskSpec.
bool AddDisk(const std::string& value, std::vector<pc::DiskSpec>& line, std::string& why) {
  auto disk = pc::ParseDiskSpec(value, &why);
  if (disk) line.push_back(*disk);
  return disk.has_value();
}

bool AddMount(const std::string& value, Into& into, std::string& why) {
  auto mount = pc::ParseMount(value, &why);
  if (!mount) return false;
  // Each letter may be mounted once, so code that looks a drive up by its letter finds a single
  // folder. A second mount is refused rather than replacing the first.
  for (const pc::Mount& m : into.pc_options.mounts)
    if (m.letter == mount->letter) return Fail(why, std::string("drive ") + mount->letter + ": is mounted twice");
  into.pc_options.mounts.push_back(*mount);
  return true;
}

bool SetEms(const std::string& value, Into& into, std::string& why) {
  uint64_t pages = 0;
  // "none" and "0" are different settings: the first leaves the page count without a value, the
  // second sets it to zero. The limit of 2048 pages of 16 KB is 32 MB and fits the 16-bit field.
  if (value == "none") {
    into.pc_options.ems_pages.reset();
  } else if (ParseNumber(value, 2048, pages)) {
    into.pc_options.ems_pages = static_cast<uint16_t>(pages);
  } else {
    return Fail(why, "expected a number of pages from 0 to 2048, or none; got \"" + value + "\"");
  }
  return true;
}

// Where managers put the frame: 16 KB aligned, above the manager's device header at C800h
// and below the BIOS at F000h.
bool SetEmsFrame(const std::string& value, Into& into, std::string& why) {
  // Either case and a trailing H are taken: "d400h" becomes "D400H", then "D400". A form such as
  // "0xD400" matches no candidate and is refused.
  std::string hex = value;
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!hex.empty() && hex.back() == 'H') hex.pop_back();
  // A step of 400h paragraphs is 16 KB, so the loop tries D000, D400, D800, DC00 and E000. The
  // last is the highest that works, as a page frame of four 16 KB pages from there ends right
  // below F000h. A changed range needs the message below and the option's help changed too.
  for (uint16_t segment = 0xD000; segment <= 0xE000; segment = static_cast<uint16_t>(segment + 0x400)) {
    char text[5];
    snprintf(text, sizeof text, "%04X", segment);
    if (hex == text) {
      into.pc_options.ems_frame_segment = segment;
      return true;
    }
  }
  return Fail(why, "expected D000, D400, D800, DC00 or E000; got \"" + value + "\"");
}

bool SetFreeMemory(const std::string& value, Into& into, std::string& why) {
  uint64_t bytes = 0;
  // The limit is asked of the heap both here and in the message, so the two cannot drift apart. It
  // has to fit 32 bits for the cast below.
  if (!ParseNumber(value, pc::Heap::MaxFreeBytes(), bytes)) {
    return Fail(why, "expected a number of bytes from 0 to " + std::to_string(pc::Heap::MaxFreeBytes()) + "; got \"" +
                         value + "\"");
  }
  into.pc_options.free_memory = static_cast<uint32_t>(bytes);
  return true;
}

bool SetDriveSpeed(const std::string& value, Into& into, std::string& why) {
  using pc::DriveSpeed;
  if (value == "instant") {
    into.pc_options.drive_speed = DriveSpeed::kInstant;
  } else if (value == "authentic") {
    into.pc_options.drive_speed = DriveSpeed::kAuthentic;
  } else if (value == "fast") {
    into.pc_options.drive_speed = DriveSpeed::kFast;
  } else {
    return Fail(why, "expected instant, authentic or fast; got \"" + value + "\"");
  }
  return true;
}

// The order of the rows is the order of the synopsis, of the help and of the names listed for an
// ambiguous shortening. Each row needs a parser, because the reader calls it without a check, and
// a row with an empty `value` is a switch. A new long name can make a shortening that worked
// before ambiguous.
constexpr Option<Into> kTable[] = {
    {.name = "--drive-a", .value = "DISK", .repeats = true, .set_by_job = true,
     .help = "a disk in A: (DISK below); repeat it to line up disks, F11 puts the next in",
     .parse = [](const std::string& v, Into& into, std::string& why) { return AddDisk(v, into.pc_options.drive_a, why); }},
    {.name = "--drive-b", .value = "DISK", .repeats = true, .set_by_job = true, .help = "the same for B: (F12)",
     .parse = [](const std::string& v, Into& into, std::string& why) { return AddDisk(v, into.pc_options.drive_b, why); }},
    {.name = "--mount", .value = "L=DIR[,size=KB][,ro]", .repeats = true, .set_by_job = true,
     .help = "a DOS drive on a host folder (C: is the current folder, D: a temp folder)", .parse = AddMount},
    {.name = "--ems", .value = "PAGES|none", .help = "free EMS pages of 16 KB (default 64), or none for no EMS manager",
     .parse = SetEms},
    {.name = "--ems-frame", .value = "SEGMENT",
     .help = "where the EMS page frame lies: D000, D400, D800, DC00 or E000 (default)", .parse = SetEmsFrame},
    {.name = "--free-memory", .value = "BYTES", .help = "bytes free in conventional memory at start (default 566000)",
     .parse = SetFreeMemory},
    {.name = "--screen", .value = "terminal|none",
     .help = "terminal (default on a terminal; standard input must be one too) or none",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       // Overrides the default that ParseCommandLine took from standard output. A wrong word sets
       // this to false as well, but the request is then dropped.
       into.pc_options.terminal = v == "terminal";
       return v == "terminal" || v == "none" || Fail(why, "expected terminal or none; got \"" + v + "\"");
     }},
    {.name = "--script", .value = "FILE", .set_by_job = true,
     .help = "keys to type: expect \"TEXT\", key NAME, type \"TEXT\", disk A: DISK|none",
     .parse = [](const std::string& v, Into& into, std::string&) {
       // Only the path is kept here; LoadScript reads the file after the whole command line. Given
       // twice, the last path counts.
       into.script_path = v;
       return true;
     }},
    {.name = "--dump-screen", .value = "FILE", .help = "write the 25 text rows to FILE at the end",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       // Trying the file now refuses a bad path before the run, not after it, when the screen
       // would be lost.
       into.pc_options.dump_screen_path = v;
       return CanWriteFile(v, why);
     }},
    {.name = "--dump-colours", .value = "FILE",
     .help = "write the attribute of every cell of that screen to FILE: 25 lines of\n80 two-digit hex numbers",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       into.pc_options.dump_colours_path = v;
       return CanWriteFile(v, why);
     }},
    {.name = "--clock", .value = "host|virtual[=HH:MM:SS]",
     .help = "host time, or a virtual clock that moves only with modelled time (the default\n"
             "without a screen, from the host's time)",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       // "host" leaves the virtual clock empty, just as no option does; this flag lets
       // SettleDefaults tell the two apart.
       into.clock_given = true;
       return ParseClock(v, into.pc_options.virtual_clock) ||
              Fail(why, "expected host, virtual or virtual=HH:MM:SS; got \"" + v + "\"");
     }},
    {.name = "--drive-speed", .value = "instant|authentic|fast",
     .help = "instant (default), authentic (seek, turn and transfer times) or fast\n(authentic times, six times faster)",
     .parse = SetDriveSpeed},
    {.name = "--report", .value = "FILE",
     .help = "write every BIOS disk request of the run to FILE (- for standard output) as\n"
             "JSON: for each drive the disks it held (path, form, kind, write_protected) and\n"
             "per track (cylinder, side, outcome) its requests (operation, first_sector,\n"
             "sectors, sectors_done, status, first_failing_sector); then totals and\nfailed_tracks",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       // Standard output is no file to try: CanWriteFile would look for one named "-".
       into.report_path = v;
       return v == kStandardOutput || CanWriteFile(v, why);
     }},
    {.name = "--help", .short_name = "-h", .help = "this text",
     .parse = [](const std::string&, Into& into, std::string&) { return into.help = true; }},
    {.name = "--version", .short_name = "-V", .help = "the program's name and version",
     .parse = [](const std::string&, Into& into, std::string&) { return into.version = true; }},
};

// Continuation lines of the DISK paragraph are indented by 7, the width of "  DISK ", so they line
// up under "is". The forms come from NewDiskFormsText, which keeps the list out of this text.
std::string About() {
  return "\n" +
         FlowedLines("", "Runs the copier on an emulated PC with two diskette drives. An option takes its value "
                         "as --option VALUE or --option=VALUE.") +
         FlowedLines("  DISK is ",
                     "PATH[,new][,ro][,kind=3.5|5.25][,format=FORM]: a raw .img/.ima, an ImageDisk .imd, any "
                     "image LibDsk opens, or a floppy device. PATH,new is a new blank disk at a PATH that does "
                     "not exist yet (of its line's kind, else of the other drive's, unless kind= says), in the "
                     "FORM named (" + pc::NewDiskFormsText() + ") or its extension's; ro: write-protected; a "
                     "comma in PATH is written ,, .",
                     7);
}

// Has no line breaks of its own, as RunUsage flows it to the usage's width. For the last status,
// SIGTERM, signal 15, gives 128 + 15 = 143.
constexpr const char* kExitStatuses =
    "Exit status: the program's own; 2 for a bad option or disk, or when the program breaks the PC; 3 "
    "when a script fails; 4 when a changed disk is not saved to its file at the end; 128+N when ended by "
    "signal N (SIGHUP, SIGTERM, SIGINT, SIGQUIT: the disks are saved first). `trackdup copy --help` tells "
    "of the jobs.";

// The script's file, read and parsed once every option is known.
bool LoadScript(LaunchRequest& request, std::string* error) {
  // Needs `script_path` to be set, which the caller checks. A file that cannot be read is reported
  // under the option's name, a mistake in its text under the file's path. The request gets its
  // steps only when the whole script parses.
  std::string why;
  std::optional<std::string> text = ReadScriptFile(*request.script_path, why);
  if (!text) {
    *error = "--script: " + why;
    return false;
  }
  auto steps = pc::ParseScript(*text, &why);
  if (!steps) {
    *error = *request.script_path + ": " + why;
    return false;
  }
  request.pc_options.script = std::move(*steps);
  return true;
}

}  // namespace

// Bind keeps a reference to the row it is given, so the rows must outlive every parse; the table
// lasts as long as the process.
const std::span<const Option<LaunchRequest>> kRunOptions = kTable;

std::optional<LaunchRequest> ParseCommandLine(const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error) {
  LaunchRequest request;
  // Set before the arguments are read, so that --screen can override it.
  request.pc_options.terminal = stdout_is_terminal;
  // This finder leaves the refusal empty. An unknown word of one dash therefore goes to the
  // program's arguments, while one of two dashes is tried as a shortened name and refused if that
  // fails.
  OptionFinder find = [&](std::string_view word, std::string&) -> std::optional<FoundOption> {
    if (const Option<Into>* option = FindOption(kRunOptions, word)) return Bind(*option, request);
    return std::nullopt;
  };
  if (!ReadArguments(args, find, LongNamesOf(kRunOptions), request.program_args, *error)) return std::nullopt;
  if (request.script_path && !LoadScript(request, error)) return std::nullopt;
  // Comes last because the clock's default depends on the final --screen and --clock, wherever
  // they stood on the line.
  SettleDefaults(request);
  return request;
}

void SettleDefaults(LaunchRequest& request) {
  // A clock the user chose stays, "host" included, and a run with the terminal screen keeps the
  // host's time.
  if (request.clock_given || request.pc_options.terminal) return;
  // The virtual clock starts at the local time of this call: a run begun at 14:30:05 starts from
  // 14:30:05, with the last field at 0.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  request.pc_options.virtual_clock =
      pc::TimeOfDay{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                    static_cast<uint8_t>(local.tm_sec), 0};
}

// The whole table is listed, including the rows that a job sets itself. `operands` goes in as the
// last item of the synopsis and wraps as one piece; `other_commands` must bring its own line ends,
// as it is joined on unchanged.
std::string RunUsage(std::string_view operands, const std::string& other_commands) {
  return SynopsisLines("usage: trackdup ", WordsOf(kRunOptions), operands) + other_commands + About() +
         HelpLines(WordsOf(kRunOptions)) + FlowedLines("", kExitStatuses);
}

}  // namespace app
