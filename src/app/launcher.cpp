#include "app/launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/disk_report.h"
#include "app/jobs/init_command.h"
#include "app/jobs/job_run.h"
#include "pc/host/printable.h"
#include "pc/host/stop_signals.h"

namespace pc {

namespace {


constexpr const char* kUsage =
    "usage: trackdup [--drive-a DISK]... [--drive-b DISK]... [--mount L=DIR[,size=KB][,ro]]...\n"
    "                [--ems PAGES|none] [--free-memory BYTES] [--screen terminal|none]\n"
    "                [--script FILE] [--dump-screen FILE] [--dump-colours FILE]\n"
    "                [--clock host|virtual[=HH:MM:SS]] [--drive-speed instant|authentic|fast]\n"
    "                [--report FILE] [-h|--help] [--version] [--] [PROGRAM ARGS]\n"
    "       trackdup copy SRC DST | save SRC FILE.TD | restore FILE.TD DST | init   [options]\n"
    "\n"
    "Runs the copier on an emulated PC with two diskette drives.\n"
    "  DISK is PATH[,new][,ro][,kind=3.5|5.25]: a raw .img/.ima, an ImageDisk .imd, any image\n"
    "       LibDsk opens, or a floppy device. PATH,new is a new blank disk at a PATH that does\n"
    "       not exist yet (of the other drive's kind unless kind= says); ro: write-protected;\n"
    "       a comma in PATH is written ,, . Repeat the option to line up disks; F11/F12 put the\n"
    "       next one into A:/B:.\n"
    "  --mount       a DOS drive on a host folder (C: is the current folder, D: a temp folder)\n"
    "  --ems         free EMS pages of 16 KB (default 64), or none for no EMS manager\n"
    "  --free-memory bytes free in conventional memory at start (default 566000)\n"
    "  --screen      terminal (default on a terminal; standard input must be one too) or none\n"
    "  --script      keys to type: expect \"TEXT\", key NAME, type \"TEXT\", disk A: DISK|none\n"
    "  --dump-screen write the 25 text rows to FILE at the end\n"
    "  --dump-colours write the attribute of every cell of that screen to FILE: 25 lines of\n"
    "                80 two-digit hex numbers\n"
    "  --clock       host time, or a virtual clock that moves only with modelled time\n"
    "  --drive-speed instant (default), authentic (seek, turn and transfer times) or fast\n"
    "                (authentic times, six times faster)\n"
    "  --report      write every BIOS disk request of the run to FILE as JSON: for each drive\n"
    "                the disks it held (path, form, kind, write_protected) and per track\n"
    "                (cylinder, side, outcome) its requests (operation, first_sector, sectors,\n"
    "                sectors_done, status, first_failing_sector); then totals and failed_tracks\n"
    "Exit status: the program's own; 2 for a bad option or disk, or when the program breaks\n"
    "the PC; 3 when a script fails; 4 when a changed disk could not be saved to its file;\n"
    "128+N when ended by signal N (SIGHUP, SIGTERM, SIGINT, SIGQUIT: the disks are saved first).\n"
    "`trackdup copy --help` tells of the jobs.\n";

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max;
}

bool ParseClock(const std::string& text, std::optional<TimeOfDay>& clock) {
  if (text == "host") {
    clock.reset();
    return true;
  }
  if (text == "virtual") {
    clock = TimeOfDay{12, 0, 0, 0};
    return true;
  }
  const std::string prefix = "virtual=";
  if (text.rfind(prefix, 0) != 0) return false;
  std::string hms = text.substr(prefix.size());
  uint64_t h = 0, m = 0, s = 0;
  if (hms.size() != 8 || hms[2] != ':' || hms[5] != ':') return false;
  if (!ParseNumber(hms.substr(0, 2), 23, h) || !ParseNumber(hms.substr(3, 2), 59, m) ||
      !ParseNumber(hms.substr(6, 2), 59, s)) {
    return false;
  }
  clock = TimeOfDay{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), 0};
  return true;
}

// Whether the file can be written when the run ends, learnt without changing it: a new file
// is made and removed again, an existing one opened for writing and closed.
bool CanWriteFile(const std::string& path, std::string& why) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    unlink(path.c_str());
    return true;
  }
  if (errno == EEXIST) fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  why = "cannot write \"" + path + "\": " + std::strerror(errno);
  return false;
}

// The whole of a script file, or nothing and the reason.
std::optional<std::string> ReadScriptFile(const std::string& path, std::string& why) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    why = "cannot read \"" + path + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "\"" + path + "\" is not a file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read \"" + path + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<LaunchRequest> ParseCommandLine(const std::vector<std::string>& args, bool stdout_is_terminal,
                                              std::string* error, const ExtraOptions& extra) {
  LaunchRequest request;
  request.pc_options.terminal = stdout_is_terminal;
  std::optional<std::string> script_path;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    std::optional<bool> taken = extra && arg.rfind("--", 0) == 0 && arg != "--" ? extra(arg, value) : std::nullopt;
    if (taken) {
      if (!*taken) return std::nullopt;
    } else if (arg == "--") {
      request.program_args.insert(request.program_args.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (arg == "--help" || arg == "-h") {
      request.help = true;
    } else if (arg == "--version") {
      request.version = true;
    } else if (arg == "--drive-a" || arg == "--drive-b") {
      if (!value(v)) return std::nullopt;
      std::string why;
      auto disk = ParseDiskSpec(v, &why);
      if (!disk) {
        *error = arg + ": " + why;
        return std::nullopt;
      }
      (arg == "--drive-a" ? request.pc_options.drive_a : request.pc_options.drive_b).push_back(*disk);
    } else if (arg == "--mount") {
      if (!value(v)) return std::nullopt;
      std::string why;
      auto mount = ParseMount(v, &why);
      if (!mount) {
        *error = "--mount: " + why;
        return std::nullopt;
      }
      for (const Mount& m : request.pc_options.mounts) {
        if (m.letter == mount->letter) {
          *error = std::string("--mount: drive ") + mount->letter + ": is mounted twice";
          return std::nullopt;
        }
      }
      request.pc_options.mounts.push_back(*mount);
    } else if (arg == "--ems") {
      if (!value(v)) return std::nullopt;
      uint64_t pages = 0;
      if (v == "none") {
        request.pc_options.ems_pages.reset();
      } else if (ParseNumber(v, 2048, pages)) {
        request.pc_options.ems_pages = static_cast<uint16_t>(pages);
      } else {
        *error = "--ems: expected a number of pages from 0 to 2048, or none; got \"" + v + "\"";
        return std::nullopt;
      }
    } else if (arg == "--free-memory") {
      if (!value(v)) return std::nullopt;
      uint64_t bytes = 0;
      if (!ParseNumber(v, Heap::MaxFreeBytes(), bytes)) {
        *error = "--free-memory: expected a number of bytes from 0 to " + std::to_string(Heap::MaxFreeBytes()) +
                 "; got \"" + v + "\"";
        return std::nullopt;
      }
      request.pc_options.free_memory = static_cast<uint32_t>(bytes);
    } else if (arg == "--screen") {
      if (!value(v)) return std::nullopt;
      if (v != "terminal" && v != "none") {
        *error = "--screen: expected terminal or none; got \"" + v + "\"";
        return std::nullopt;
      }
      request.pc_options.terminal = v == "terminal";
    } else if (arg == "--script") {
      if (!value(v)) return std::nullopt;
      script_path = v;
    } else if (arg == "--dump-screen" || arg == "--dump-colours" || arg == "--report") {
      if (!value(v)) return std::nullopt;
      std::string why;
      if (!CanWriteFile(v, why)) {
        *error = arg + ": " + why;
        return std::nullopt;
      }
      (arg == "--report"        ? request.report_path
       : arg == "--dump-screen" ? request.pc_options.dump_screen_path
                                : request.pc_options.dump_colours_path) = v;
    } else if (arg == "--clock") {
      if (!value(v)) return std::nullopt;
      if (!ParseClock(v, request.pc_options.virtual_clock)) {
        *error = "--clock: expected host, virtual or virtual=HH:MM:SS; got \"" + v + "\"";
        return std::nullopt;
      }
    } else if (arg == "--drive-speed") {
      if (!value(v)) return std::nullopt;
      if (v == "instant") {
        request.pc_options.drive_speed = DriveSpeed::kInstant;
      } else if (v == "authentic") {
        request.pc_options.drive_speed = DriveSpeed::kAuthentic;
      } else if (v == "fast") {
        request.pc_options.drive_speed = DriveSpeed::kFast;
      } else {
        *error = "--drive-speed: expected instant, authentic or fast; got \"" + v + "\"";
        return std::nullopt;
      }
    } else if (arg.rfind("--", 0) == 0) {
      *error = "unknown option " + arg + " (see --help)";
      return std::nullopt;
    } else {
      request.program_args.push_back(arg);
    }
  }
  if (script_path) {
    std::string why;
    std::optional<std::string> text = ReadScriptFile(*script_path, why);
    if (!text) {
      *error = "--script: " + why;
      return std::nullopt;
    }
    auto steps = ParseScript(*text, &why);
    if (!steps) {
      *error = *script_path + ": " + why;
      return std::nullopt;
    }
    request.pc_options.script = std::move(*steps);
  }
  return request;
}

namespace {

// False, with the message, when the free memory cannot hold the program's start-up blocks.
bool RoomForProgram(uint32_t free_memory, const std::vector<uint32_t>& least_heap_blocks,
                    const std::string& program_name) {
  const uint32_t least = Heap::BytesFor(least_heap_blocks);
  if (free_memory >= least) return true;
  std::cerr << program_name << ": --free-memory: the program needs at least " << least << " bytes; got "
            << free_memory << "\n";
  return false;
}

int LaunchJob(const std::vector<std::string>& args, const EmulatedPc::Program& program, const std::string& program_name,
              const std::string& version, const std::vector<uint32_t>& least_heap_blocks) {
  if (args[0] == "init") return jobs::RunInit(args, program_name);
  std::string error;
  auto job = jobs::ParseJobCommandLine(args, isatty(STDOUT_FILENO) != 0, &error);
  if (!job) {
    std::cerr << program_name << ": " << Printable(error) << "\n";
    return 2;
  }
  if (job->pc.help) {
    std::cout << jobs::kJobUsage;
    return 0;
  }
  if (job->pc.version) {
    std::cout << program_name << " " << version << "\n";
    return 0;
  }
  if (!RoomForProgram(job->pc.pc_options.free_memory, least_heap_blocks, program_name)) return 2;
  return jobs::RunJob(*job, program, program_name);
}

}  // namespace

int Launch(int argc, char** argv, const EmulatedPc::Program& program, const std::string& program_name,
           const std::string& version, const std::vector<uint32_t>& least_heap_blocks) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && jobs::IsJobWord(args[0])) return LaunchJob(args, program, program_name, version, least_heap_blocks);
  std::string error;
  auto request = ParseCommandLine(args, isatty(STDOUT_FILENO) != 0, &error);
  if (request && !request->program_args.empty() && jobs::IsJobWord(request->program_args[0])) {
    // The copier itself ignores such a word; a job with its options in front is meant.
    error = request->program_args[0] + " starts a job: put it first, before the options";
    request.reset();
  }
  if (!request) {
    std::cerr << program_name << ": " << Printable(error) << "\n";
    return 2;
  }
  if (request->help) {
    std::cout << kUsage;
    return 0;
  }
  if (request->version) {
    std::cout << program_name << " " << version << "\n";
    return 0;
  }
  if (!RoomForProgram(request->pc_options.free_memory, least_heap_blocks, program_name)) return 2;
  // The terminal screen is the keyboard too: with either end not a terminal, the program
  // would wait for keys that nobody can type.
  if (request->pc_options.terminal && (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)) {
    std::cerr << program_name
              << ": the terminal screen needs standard input and output to be a terminal; without one, "
                 "use --screen none and give the keys with --script FILE\n";
    return 2;
  }
  // From here on a signal to end the process ends it in order, with the disks saved.
  CatchStopSignals();
  int refused_drive = -1;
  auto emulated_pc = EmulatedPc::Create(std::move(request->pc_options), &error, &refused_drive);
  if (!emulated_pc) {
    // A refused disk is told with the option that gave it, as the other command-line errors are.
    if (refused_drive >= 0) error = (refused_drive == 0 ? "--drive-a: " : "--drive-b: ") + error;
    std::cerr << program_name << ": " << Printable(error) << "\n";
    return 2;
  }
  RunResult result = emulated_pc->Run(program, request->program_args);
  emulated_pc->Shutdown();
  if (!result.fault.empty()) std::cerr << program_name << ": the PC stopped the program: " << result.fault << "\n";
  for (const std::string& unwritten : emulated_pc->unwritten_outputs())
    std::cerr << program_name << ": " << Printable(unwritten) << "\n";
  const bool all_saved = emulated_pc->drives().all_saved();
  if (int signal_number = StopSignal()) {
    std::cerr << program_name << ": ended by " << strsignal(signal_number)
              << (all_saved ? "; every changed disk is saved\n" : "\n");
    return all_saved ? 128 + signal_number : kExitDiskNotSaved;
  }
  // What the program left on the screen stays readable, as it did on DOS.
  const std::string screen = emulated_pc->video().ScreenText();
  if (result.script_failed) {
    std::cerr << program_name << ": stopped: " << Printable(result.failure) << "\n" << screen;
  } else {
    std::cout << screen << std::flush;
    if (auto hint = jobs::HintAfterRun(screen, program_name)) std::cerr << *hint << "\n";
  }
  if (!request->report_path.empty()) {
    if (!WriteDiskReport(request->report_path, emulated_pc->drives().log(), "")) {
      std::cerr << program_name << ": the report \"" << Printable(request->report_path) << "\" could not be written\n";
      return 2;
    }
  }
  if (!all_saved) return kExitDiskNotSaved;
  return emulated_pc->unwritten_outputs().empty() ? result.exit_code : 2;
}

}  // namespace pc
