/*
 * Runs shell lines with their output caught in files, and reads /proc for a child's pid and
 * processor time. RunIn quotes its paths with ShellQuote and reads the results with Slurp, which
 * also feeds StatFields, the parser that ChildOf and CpuMilliseconds index into.
 */
#include "process_helpers.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace e2e {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
// The fields of /proc/PID/stat after the command name, which may hold blanks itself.
std::vector<std::string> StatFields(int pid) {
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  // Counts from the last ")", so "7 (a b) S 3" gives "S", "3". An empty text, from a process
  // already gone, gives no fields, hence the size checks in the callers.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::vector<std::string> out;
  for (std::string field; fields >> field;) out.push_back(field);
  return out;
}
}  // namespace

int ChildOf(int parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> fields = StatFields(std::stoi(name));
    if (fields.size() > 1 && std::stoi(fields[1]) == parent) return std::stoi(name);  // ppid
  }
  return 0;
}

long CpuMilliseconds(int pid) {
  const std::vector<std::string> fields = StatFields(pid);
  if (fields.size() < 13) return -1;
  // utime and stime, in clock ticks.
  return (std::stol(fields[11]) + std::stol(fields[12])) * 1000 / sysconf(_SC_CLK_TCK);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A quote can't stand inside single quotes, so it closes them, adds an escaped one and reopens:
  // it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trackdup-e2e-XXXXXX").string();
  // mkdtemp puts the final name into pattern itself.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

ProcessResult RunIn(const std::string& folder, const std::string& command_line) {
  std::string out = folder + "/.stdout", err = folder + "/.stderr";
  // The redirections bind to the last command of the line only, so callers group several in
  // braces.
  std::string full = "cd " + ShellQuote(folder) + " && " + command_line + " >" + ShellQuote(out) + " 2>" +
                     ShellQuote(err) + " </dev/null";
  int status = std::system(full.c_str());
  ProcessResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Slurp(out);
  result.err = Slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

}  // namespace e2e
