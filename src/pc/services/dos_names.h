// DOS names over the host folders mounted as drive letters: how DOS, blind to the case of
// ASCII letters, matches a name, and how a whole name resolves to a host entry, never
// leaving its mount.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/unique_fd.h"

namespace pc {

// L=DIR[,size=KB][,ro] as given to --mount.
struct Mount {
  char letter = 'C';             // upper case
  std::string host_folder;       // absolute host path
  std::optional<uint64_t> size_kb;  // space limit of the drive
  bool read_only = false;        // a write-protected disk
  bool scratch = false;          // the run's private folder: nothing there outlasts it, none is synced
};
// The mount, or nothing with the reason in *error (which may be null).
std::optional<Mount> ParseMount(std::string_view text, std::string* error);

// DOS error codes; the critical errors are 150 + code, as the PC's INT 24h handler fails
// the call at once instead of asking the user.
enum DosError : uint16_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccessCode = 12,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kSharingViolation = 32,
  kFileExists = 80,
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kGeneralFailure = 162,
};
// The DOS error for a host errno; `when_missing` for a name that is not there.
uint16_t DosErrorOf(int host_errno, uint16_t when_missing);

constexpr size_t kMaxDosNameLength = 255;

char DosUpper(char c);
// The same name to DOS: equal but for the case of ASCII letters.
bool SameDosName(std::string_view a, std::string_view b);
// The entries of a host folder that DOS takes for `name`, in name order.
std::vector<std::string> EntriesDosTakesFor(const std::string& folder, std::string_view name);

// A DOS name resolved on its mount: the open folder that holds the entry and the entry's
// host name, or the folder itself when the name ends at one (no entry name then).
struct Resolved {
  uint16_t error = 0;
  const Mount* mount = nullptr;
  UniqueFd folder;
  std::string entry;
  std::string host_path;
  bool exists = false;
  struct stat st {};

  static Resolved Failed(uint16_t error) {
    Resolved r;
    r.error = error;
    return r;
  }
};

class DosNames {
 public:
  DosNames(std::vector<Mount> mounts, char current_drive);

  // DOS resolves the name as text first (so "A\..\B" needs no A), then looks each folder
  // up case-insensitively; the last part may be missing and then gets its upper-case name.
  // Nothing outside the mount is reachable, through ".." or a link.
  Resolved Resolve(std::string_view name) const;
  const Mount* FindMount(char letter) const;

 private:
  // A part of a name still to walk; typed: it comes from the DOS name (a new file gets it
  // in upper case), not from a link's target.
  struct Pending {
    std::string name;
    bool typed = false;
  };
  struct Walk;

  std::vector<Mount> mounts_;
  char current_drive_;
};

}  // namespace pc
