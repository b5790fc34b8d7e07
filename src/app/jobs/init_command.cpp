#include "app/jobs/init_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "app/jobs/config_file.h"
#include "app/jobs/dos_name.h"
#include "pc/host/printable.h"

namespace app::jobs {

namespace {

constexpr const char* kConfigName = "TRDUP.CFG";

}  // namespace

int RunInit(const std::vector<std::string>& args, const std::string& program_name) {
  if (args.size() != 1) {
    std::cerr << program_name << ": init takes nothing more; got \"" << pc::Printable(args[1]) << "\"\n";
    return 2;
  }
  std::vector<std::string> existing = pc::EntriesDosTakesFor(".", kConfigName);
  if (!existing.empty()) {
    std::cerr << program_name << ": " << pc::Printable(existing.front()) << " is already here; init never replaces it\n";
    return 2;
  }
  const std::string text = ConfigFileText(CopierSettings{});
  int fd = open(kConfigName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) {
    if (fd >= 0) unlink(kConfigName);
    std::cerr << program_name << ": " << kConfigName << " cannot be written here\n";
    return 2;
  }
  std::cout << "Wrote " << kConfigName << " with the default settings.\n";
  return 0;
}

std::optional<std::string> HintAfterRun(const std::string& screen_text, const std::string& program_name) {
  if (screen_text.find("Configation file (TRDUP.CFG) not found!") == std::string::npos) return std::nullopt;
  return program_name + ": run `" + program_name + " init` to make one";
}

}  // namespace app::jobs
