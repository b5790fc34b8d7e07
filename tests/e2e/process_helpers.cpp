#include "process_helpers.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trackdup-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

ProcessResult RunIn(const std::string& folder, const std::string& command_line) {
  std::string out = folder + "/.stdout", err = folder + "/.stderr";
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
