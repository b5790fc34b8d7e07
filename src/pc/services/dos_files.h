// The DOS file functions of INT 21h on host folders mounted as drive letters.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/registers.h"

namespace pc {

// L=DIR[,size=KB][,ro] as given to --mount.
struct Mount {
  char letter = 'C';             // upper case
  std::string host_folder;       // absolute host path
  std::optional<uint64_t> size_kb;  // space limit of the drive
  bool read_only = false;        // a write-protected disk
};
// The mount, or nothing with the reason in *error (which may be null).
std::optional<Mount> ParseMount(std::string_view text, std::string* error);

class DosFiles {
 public:
  DosFiles(Memory& memory, std::vector<Mount> mounts, char current_drive);
  ~DosFiles();  // closes every open handle
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // The file functions of int21 (kCreateFile to kTrueName); false when AH is none of them.
  bool Interrupt21(Registers& regs);

  // The host path that a DOS name resolves to (the upper-case name for a file that does not
  // exist yet), or nothing when the name leaves every mount or its folder does not exist.
  std::optional<std::string> HostPath(std::string_view dos_name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
