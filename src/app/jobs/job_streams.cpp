#include "app/jobs/job_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "app/exit_status.h"
#include "app/jobs/job_refused.h"
#include "app/options/option_values.h"
#include "pc/host/host_read.h"
#include "pc/host/output_file.h"

namespace app::jobs {

namespace {

constexpr const char* kStream = "-";

// Standard input to its end, at most one byte more than an image file can be.
std::optional<std::string> ReadStandardInput(std::string& why) {
  std::string bytes;
  char block[1 << 16];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("SRC -: standard input cannot be read: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) return bytes;
    bytes.append(block, static_cast<size_t>(got));
    if (bytes.size() > pc::kMostImageFileBytes) {
      why = "SRC -: standard input holds more than " + std::to_string(pc::kMostImageFileBytes) +
            " bytes, more than a disk image can be";
      return std::nullopt;
    }
  }
}

}  // namespace

bool StreamedOperands::Take(JobRequest& job, std::string& why) {
  const bool from_stdin = job.source == kStream, to_stdout = job.target == kStream;
  if (!from_stdin && !to_stdout) return true;
  if (from_stdin && isatty(STDIN_FILENO)) {
    why = "SRC -: standard input is a terminal; give the image through a pipe or a file";
    return false;
  }
  if (to_stdout && isatty(STDOUT_FILENO)) {
    why = "DST -: standard output is a terminal, which would get the image's bytes; send it to a pipe or a file";
    return false;
  }
  if (to_stdout && job.pc.report_path == kStandardOutput) {
    why = "DST - and --report - both take standard output; give the report a file";
    return false;
  }
  try {
    folder_ = std::make_unique<PrivateFolder>();
  } catch (const JobRefused& refused) {
    why = refused.why;
    return false;
  }
  if (from_stdin) {
    std::optional<std::string> bytes = ReadStandardInput(why);
    // A name DOS takes as it stands, with the extension a file that save wrote has.
    const std::string path = folder_->path() + (job.kind == JobKind::kRestore ? "/STDIN.TD" : "/STDIN.IMG");
    if (!bytes || !pc::WriteOutputFile(path, *bytes, &why)) {
      if (bytes) why = "SRC -: " + why;
      return false;
    }
    job.source = path;
  }
  if (to_stdout) {
    target_ = folder_->path() + (job.kind == JobKind::kSave ? "/STDOUT.TD" : "/STDOUT.IMG");
    job.target = target_;
    job.target_is_stdout = true;
    job.pc.pc_options.terminal = false;
  }
  return true;
}

int StreamedOperands::Deliver(int status, const std::string& program_name) {
  if (target_.empty() || (status != kExitOk && status != kExitJobFailed)) return status;
  std::string why;
  std::optional<std::vector<uint8_t>> bytes = pc::ReadHostFile(target_, {.most_bytes = pc::kMostImageFileBytes}, &why);
  if (!bytes) {
    std::cerr << program_name << ": DST -: " << why << "\n";
    return kExitBadArguments;
  }
  // A write that fails is told at the end of the program, as every write to standard output.
  std::cout.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  std::cout.flush();
  return status;
}

}  // namespace app::jobs
