// Running the built program as a process, for the end-to-end tests.
#pragma once
#include <string>

namespace e2e {

struct ProcessResult {
  int exit_status = -1;
  std::string out, err;
};

// Runs a shell command line in `folder`, capturing standard output and error.
ProcessResult RunIn(const std::string& folder, const std::string& command_line);
// A fresh temp folder, removed by the caller.
std::string MakeFolder();
std::string ShellQuote(const std::string& text);
std::string Slurp(const std::string& path);

// A process that `parent` started (0 when it has none), and the processor time a process
// has used so far, from /proc.
int ChildOf(int parent);
long CpuMilliseconds(int pid);

}  // namespace e2e
