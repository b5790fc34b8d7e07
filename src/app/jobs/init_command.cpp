/*
 * Carries out the init command: its arguments fill an InitRequest that starts from the copier's
 * defaults, and the settings in it become a TRDUP.CFG in the current folder. Each row of the
 * option table checks one option and stores it in the request. RunInit then checks the range,
 * reports errors, answers a request for help, looks for an existing file and writes, in that
 * order. The usage text is built from the same table, and a separate function picks the hint from
 * a finished run's screen text.
 */
#include "app/jobs/init_command.h"

#include <filesystem>
#include <iostream>

#include "app/exit_status.h"
#include "app/jobs/dos_name.h"
#include "app/options/option_values.h"
#include "pc/host/printable.h"

namespace app::jobs {

namespace {

using Into = InitRequest;

constexpr size_t kMostPathBytes = 255;  // the copier's names and temp path

// The result is false in every case, so a check can set its reason and refuse in one return
// statement.
bool Fail(std::string& why, const std::string& message) {
  why = message;
  return false;
}

// What the copier takes as a DOS name: its names and temp path.
bool DosText(const std::string& text, std::string& why) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return Fail(why, "a DOS name is printable ASCII; got \"" + text + "\"");
  // An empty text passes the loop above and is caught here.
  if (text.empty() || text.size() > kMostPathBytes)
    return Fail(why, "a DOS name has 1 to " + std::to_string(kMostPathBytes) + " characters");
  return true;
}

// A drive (A, A:, b, ...) or the DOS name of an image file, which makes the end a file.
bool SetEnd(const std::string& value, char& drive, std::string& file, std::string& why) {
  // Only A and B, alone or with a colon, are drives; "C" or "A:\X" falls through and is taken as a
  // file name.
  const bool drive_letter = (value.size() == 1 || (value.size() == 2 && value[1] == ':')) &&
                            (value[0] == 'A' || value[0] == 'a' || value[0] == 'B' || value[0] == 'b');
  if (drive_letter) {
    // Clearing bit 0x20 turns a lower-case letter into upper case: 'b' (0x62) becomes 'B' (0x42).
    // The file name keeps its value, as the drive letter alone tells which kind of end this is.
    drive = static_cast<char>(value[0] & ~0x20);
    return true;
  }
  // Checked before anything is stored, so a refused name leaves the drive and file as they were.
  if (!DosText(value, why)) return false;
  drive = 'F';
  file = value;
  return true;
}

// A parse function returns false to refuse its value, with the reason in `why`. Those that set a
// copier setting also raise `changed`, which picks the closing message; --replace and --help leave
// it alone.
constexpr Option<Into> kTable[] = {
    {.name = "--source", .value = "A|B|FILE",
     .help = "drive A: (default) or B:, or the DOS name of an image file, such as C:\\DISK1.TD",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       return into.changed = SetEnd(v, into.settings.source_drive, into.settings.source_file, why);
     }},
    {.name = "--target", .value = "A|B|FILE", .help = "the same for the target (default A:)",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       return into.changed = SetEnd(v, into.settings.target_drive, into.settings.target_file, why);
     }},
    {.name = "--source-type", .value = "T", .help = "360K, 720K, 1.2M (default), 1.4M or Auto",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       auto type = CopierType(v, true, why);
       if (type) into.settings.source_type = *type;
       return into.changed = type.has_value();
     }},
    {.name = "--target-type", .value = "T", .help = "360K, 720K, 1.2M (default) or 1.4M",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       // The false leaves Auto out: a target needs a definite type.
       auto type = CopierType(v, false, why);
       if (type) into.settings.target_type = *type;
       return into.changed = type.has_value();
     }},
    {.name = "--verify", .help = "verify the tracks a copy formats",
     .parse = [](const std::string&, Into& into, std::string&) {
       // The trailing blank belongs to the word and brings it to the seven characters of
       // "Disable"; do not trim it.
       into.settings.verify = "Enable ";
       return into.changed = true;
     }},
    {.name = "--sides", .value = "S", .help = "double (default), 0 or 1",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       auto sides = CopierSides(v, why);
       if (sides) into.settings.sides = *sides;
       return into.changed = sides.has_value();
     }},
    {.name = "--range", .value = "FIRST-LAST", .help = "the cylinders a copy takes (default 0-79)",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       // The bound of 99 is what two digits in the file can hold. The tighter limit of the source
       // type waits for CheckRange, as --source-type may come later on the command line.
       auto range = ParseRange(v, 99);
       if (!range) return Fail(why, "expected FIRST-LAST, such as 0-39; got \"" + v + "\"");
       std::tie(into.settings.start_track, into.settings.end_track) = *range;
       return into.changed = true;
     }},
    {.name = "--temp", .value = "FILE", .help = "the DOS name of the temp file (default D:\\TRACKDUP.TMP)",
     .parse = [](const std::string& v, Into& into, std::string& why) {
       into.settings.temp_path = v;
       return into.changed = DosText(v, why);
     }},
    {.name = "--replace", .help = "replace the TRDUP.CFG that is here (else init leaves it and fails)",
     .parse = [](const std::string&, Into& into, std::string&) { return into.replace = true; }},
    {.name = "--help", .short_name = "-h", .help = "this text",
     .parse = [](const std::string&, Into& into, std::string&) { return into.help = true; }},
};


// The range must fit the source's type, as the copier's Range dialog allows it.
bool CheckRange(const CopierSettings& settings, std::string& why) {
  // For 360K this is 39 + 2 = 41, so 0-41 passes and 0-42 is refused; the other types, Auto among
  // them, allow up to 81. The first cylinder needs no limit of its own, since it may not exceed
  // the last.
  const int highest = HighestCylinder(settings.source_type);
  if (settings.end_track <= highest && settings.start_track <= settings.end_track) return true;
  return Fail(why, "--range: " + settings.source_type + " takes cylinders from 0 to " + std::to_string(highest) +
                       ", the first not above the last");
}

}  // namespace

std::string InitUsage(CommandTable) {
  // Synopsis and option help both come from kInitOptions, so a new row in the table shows up here
  // by itself.
  return SynopsisLines("usage: trackdup init ", WordsOf(kInitOptions), "") +
         "\nWrites TRDUP.CFG, the copier's settings, in the current folder; it replaces one\n"
         "only with --replace.\n"
         "Each option sets what the copier's menu command of that name does; the rest keep\n"
         "the copier's defaults.\n" +
         HelpLines(WordsOf(kInitOptions));
}

const std::span<const Option<InitRequest>> kInitOptions = kTable;

int RunInit(const std::vector<std::string>& args, const ProgramToRun& program, CommandTable table) {
  const std::string& program_name = program.name;
  InitRequest request;
  std::vector<std::string> operands;
  std::string error;
  // A stray operand is reported only when reading succeeded and no help was asked for, so it never
  // hides an earlier message.
  if (ReadCommandArguments(kInitOptions, args, request, operands, error) && !request.help && !operands.empty())
    error = "init takes nothing more; got \"" + operands.front() + "\"";
  // The result can be dropped because a failed check leaves its reason in `error`, which the next
  // test reads.
  if (error.empty() && !request.help) CheckRange(request.settings, error);
  if (!error.empty()) {
    std::cerr << program_name << ": " << pc::Printable(error) << "\n";
    return kExitBadArguments;
  }
  if (request.help) {
    std::cout << InitUsage(table);
    return kExitOk;
  }
  // A replace writes the file the copier would read.
  std::optional<std::string> existing = ExistingConfigFile(".");
  if (existing && !request.replace) {
    std::cerr << program_name << ": " << pc::Printable(pc::Quoted(std::filesystem::path(*existing).filename().string()))
              << " is already here; init never replaces it unless --replace is given\n";
    return kExitBadArguments;
  }
  // An existing file is replaced under the name it has, say trdup.cfg, so that no second file
  // arises which DOS would take for the same one. With none there, the write must create the file
  // and fails if one has appeared since.
  if (!WriteConfigFile(existing.value_or(kConfigName), request.settings, existing.has_value(), error)) {
    std::cerr << program_name << ": " << kConfigName << " cannot be written here: " << error << "\n";
    return kExitBadArguments;
  }
  std::cout << "Wrote " << kConfigName << (request.changed ? ".\n" : " with the default settings.\n");
  return kExitOk;
}

std::optional<std::string> HintAfterRun(const std::string& screen_text, const std::string& program_name) {
  // The message is matched exactly, spelling and case included, so this literal must stay as the
  // copier prints it.
  if (screen_text.find("Configation file (TRDUP.CFG) not found!") == std::string::npos) return std::nullopt;
  return program_name + ": run `" + program_name + " init` to make one";
}

}  // namespace app::jobs
