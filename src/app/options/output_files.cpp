/*
 * Checks, before a run starts, that no output option names a file the run depends on or another
 * option's output. DisksOfRun gathers the disks from the drive options and the parsed script, and
 * the caller may add further inputs to that list. OutputsStandApart then holds each output against
 * the inputs, against its folder's entries and against the later outputs, and stops at the first
 * clash with a message naming the option.
 */
#include "app/options/output_files.h"

#include <strings.h>

#include <filesystem>
#include <optional>

#include "app/options/option_values.h"
#include "pc/host/file_identity.h"
#include "pc/services/dos_names.h"


namespace app {

namespace {

namespace fs = std::filesystem;

// One file, whether the paths exist yet or not, through links and ".." alike.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  // Two existing files are compared by identity, which also sees through hard links; paths alone
  // would tell those apart.
  if (fs::exists(a, ea) && fs::exists(b, eb)) return pc::SameFileOrDevice(a, b);
  // With one of them still to be made, the paths are compared instead: links are followed as far
  // as the path exists and the rest is tidied as text, so "./r.json" equals "r.json". A path that
  // cannot be resolved counts as different.
  const fs::path left = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path right = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && left == right;
}

bool NamesFile(const std::string& path, const FileOfRun& file) {
  if (SameFile(path, file.path)) return true;
  if (!file.any_case) return false;
  // For a file that DOS finds under any case, "out/disk.img" also names "out/DISK.IMG". Only the
  // last part is compared so; the folders must be the same on the host. A bare name has an empty
  // parent, which stands for the current folder.
  const fs::path a(path), b(file.path);
  return strcasecmp(a.filename().c_str(), b.filename().c_str()) == 0 &&
         SameFile(a.parent_path().empty() ? "." : a.parent_path().string(),
                  b.parent_path().empty() ? "." : b.parent_path().string());
}

// An entry of the output's folder that differs from its name only in case: a second file
// there would make the name mean either one to DOS.
std::optional<std::string> CaseTwin(const std::string& path) {
  const fs::path file(path);
  const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
  for (const std::string& entry : pc::EntriesDosTakesFor(folder, file.filename().string()))
    if (entry != file.filename().string()) return entry;
  return std::nullopt;
}

}  // namespace

std::vector<FileOfRun> DisksOfRun(const LaunchRequest& request) {
  std::vector<FileOfRun> disks;
  for (const pc::DiskSpec& disk : request.pc_options.drive_a) disks.push_back({disk.path, "a disk of --drive-a"});
  for (const pc::DiskSpec& disk : request.pc_options.drive_b) disks.push_back({disk.path, "a disk of --drive-b"});
  // The script must have been parsed into the request by now. A disk text that does not parse is
  // passed over, as this function only lists files and reports no errors.
  for (const pc::ScriptStep& step : request.pc_options.script.value_or(std::vector<pc::ScriptStep>{})) {
    std::string ignored;
    if (step.kind != pc::ScriptStep::Kind::kDisk || step.text.empty()) continue;
    if (auto disk = pc::ParseDiskSpec(step.text, &ignored)) disks.push_back({disk->path, "a disk of the script"});
  }
  return disks;
}

bool OutputsStandApart(const LaunchRequest& request, const std::vector<FileOfRun>& inputs, std::string& error) {
  const std::vector<FileOfRun> outputs = {{request.report_path, "--report"},
                                          {request.pc_options.dump_screen_path, "--dump-screen"},
                                          {request.pc_options.dump_colours_path, "--dump-colours"}};
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string& path = outputs[i].path;
    const std::string& option = outputs[i].role;
    // An output not asked for has an empty path. Only for the report, the first in the list, does
    // "-" mean standard output; for the other two it is checked as a file name.
    if (path.empty() || (i == 0 && path == kStandardOutput)) continue;
    const std::string named = option + ": \"" + path + "\" is ";
    for (const FileOfRun& input : inputs) {
      if (!NamesFile(path, input)) continue;
      error = named + input.role + "; the output would destroy it";
      return false;
    }
    if (auto twin = CaseTwin(path)) {
      error = named + "beside \"" + *twin + "\", which DOS cannot tell apart; name that file or another";
      return false;
    }
    // Starting after `i` compares each pair once, and the message begins with the option that
    // comes first in the list.
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[j].path.empty() || !SameFile(path, outputs[j].path)) continue;
      error = named + "also given to " + outputs[j].role + "; each output needs a file of its own";
      return false;
    }
  }
  return true;
}

}  // namespace app
