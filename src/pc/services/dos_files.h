// The DOS file functions of INT 21h on host folders mounted as drive letters: the table of
// open handles and what each function does to the host files the names resolve to.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/registers.h"
#include "pc/services/dos_names.h"

namespace pc {

class DosFiles {
 public:
  DosFiles(Memory& memory, std::vector<Mount> mounts, char current_drive);
  ~DosFiles();  // closes every open handle
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // The file functions of int21 (kCreateFile to kTrueName); false when AH is none of them.
  bool Interrupt21(Registers& regs);
  // The program did something else: a file it deleted, which a rename onto its name would
  // have replaced on the host in one step, goes for real now.
  void Settle();

  // The host path that a DOS name resolves to (the upper-case name for a file that does not
  // exist yet), or nothing when the name leaves every mount or its folder does not exist.
  std::optional<std::string> HostPath(std::string_view dos_name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
