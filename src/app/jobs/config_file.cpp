/*
 * Turns copier settings into the text of TRDUP.CFG, writes that text to disk, and reads the image
 * names back out of such a file. Words given by a user are first mapped to the exact spellings the
 * settings hold. Writer and reader both find lines by the indexes in copier_contract, so a change
 * of order there reaches both.
 */
#include "app/jobs/config_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <array>
#include <vector>

#include "pc/host/host_read.h"
#include "pc/host/output_file.h"
#include "pc/services/dos_names.h"

namespace app::jobs {

namespace {

// Holds for 0 to 99 only: 7 gives "07", but 100 would start with ':'.
std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::optional<std::string> CopierType(const std::string& text, bool source, std::string& why) {
  for (const char* type : kSourceTypes) {
    // Auto must stay last in kSourceTypes: the loop ends here for a target, so a type listed after
    // it would be refused. A match returns the table's spelling: "1.2m" gives "1.2M".
    if (!source && std::string(type) == "Auto") break;
    if (strcasecmp(text.c_str(), type) == 0) return type;
  }
  why = std::string("expected 360K, 720K, 1.2M") + (source ? ", 1.4M or Auto" : " or 1.4M") + "; got \"" + text + "\"";
  return std::nullopt;
}

std::optional<std::string> CopierSides(const std::string& text, std::string& why) {
  if (text == "double") return "Double";
  if (text == "0" || text == "1") return "Side " + text;
  why = "expected double, 0 or 1; got \"" + text + "\"";
  return std::nullopt;
}

int HighestCylinder(const std::string& source_type) { return (source_type == "360K" ? 39 : 79) + 2; }

std::string CopierSettings::ConfigFile() const {
  using namespace copier_contract;
  // Filled by index, so a line left unset is still written as an empty one and those after it keep
  // their place.
  std::array<std::string, kConfigLines> lines;
  lines[kSourceDriveLine] = std::string(1, source_drive);
  lines[kTargetDriveLine] = std::string(1, target_drive);
  lines[kSourceTypeLine] = source_type;
  lines[kTargetTypeLine] = target_type;
  lines[kVerifyLine] = verify;
  lines[kSidesLine] = sides;
  lines[kTempPathLine] = temp_path;
  lines[kSourceFileLine] = source_file;
  lines[kTargetFileLine] = target_file;
  lines[kStartTrackLine] = TwoDigits(start_track);
  lines[kEndTrackLine] = TwoDigits(end_track);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::optional<std::string> ExistingConfigFile(const std::string& folder) {
  std::vector<std::string> entries = pc::EntriesDosTakesFor(folder, kConfigName);
  if (entries.empty()) return std::nullopt;
  return folder + "/" + entries.front();
}

std::vector<std::string> ImageFilesOfConfig(const std::string& path) {
  using copier_contract::kSourceFileLine, copier_contract::kTargetFileLine;
  std::string why;
  const std::optional<std::vector<uint8_t>> bytes = pc::ReadHostFile(path, {}, &why);
  if (!bytes) return {};
  std::string text(bytes->begin(), bytes->end());
  // Without the mark, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\x1a'));  // the end of a DOS text
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size() && lines.size() <= static_cast<size_t>(kTargetFileLine);) {
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    // A CR LF pair ends one line, not two: in "a\r\nb" end is 1 and the next line starts at 3.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  std::vector<std::string> names;
  for (size_t line : {kSourceFileLine, kTargetFileLine})
    if (line < lines.size() && !lines[line].empty()) names.push_back(lines[line]);
  return names;
}

bool WriteConfigFile(const std::string& path, const CopierSettings& settings, bool replace, std::string& why) {
  const std::string text = settings.ConfigFile();
  if (replace) return pc::WriteOutputFile(path, text, &why);
  // O_EXCL makes this fail when the name is taken, even by a file that appeared after the caller
  // looked.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!written) why = errno ? std::strerror(errno) : "written short";
  if (close(fd) != 0 && written) {
    written = false;
    why = std::strerror(errno);
  }
  // O_EXCL means this call created the file, so nobody else's is removed here.
  if (!written) unlink(path.c_str());
  return written;
}

}  // namespace app::jobs
