#include "pc/host/temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "pc/host/unique_fd.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

// A run's folder is live while the run holds the lock on it: the host drops the lock when
// the process ends, however it ends, and it means the same in every PID namespace.
struct HeldFolder {
  std::string path;
  UniqueFd lock;
};
std::mutex held_mutex;
std::vector<HeldFolder> held_folders;

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder, opened without following a link, and whether this process now holds its
// lock or another one does (neither, where the host file system keeps no locks).
struct FolderLock {
  UniqueFd fd;
  bool held = false;
  bool busy = false;
};
FolderLock LockFolder(const fs::path& folder) {
  FolderLock lock{UniqueFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))};
  if (!lock.fd) return lock;
  lock.held = flock(lock.fd.get(), LOCK_EX | LOCK_NB) == 0;
  lock.busy = !lock.held && errno == EWOULDBLOCK;
  return lock;
}
// The lock is on the folder that has the name (and not on one that took its place).
bool Names(const fs::path& folder, const FolderLock& lock) {
  struct stat named {}, locked {};
  return lock.fd && lstat(folder.c_str(), &named) == 0 && fstat(lock.fd.get(), &locked) == 0 &&
         SameInode(named, locked);
}

// The locks of folders their runs removed go: nothing is left to hold.
void DropLocksOfRemovedFolders() {
  std::erase_if(held_folders, [](const HeldFolder& held) {
    struct stat named {}, locked {};
    return lstat(held.path.c_str(), &named) != 0 || fstat(held.lock.get(), &locked) != 0 || !SameInode(named, locked);
  });
}

// A name the prefix gives a run's folder: the prefix, digits, a dash and more.
bool NamedByPrefix(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return false;
  pid_t pid = 0;
  const char* digits = name.data() + prefix.size();
  auto [after, parse_error] = std::from_chars(digits, name.data() + name.size(), pid);
  return parse_error == std::errc() && after != digits && *after == '-';
}

// The folders of the prefix that runs killed before they could remove them left behind:
// this user's, and no run holds their lock.
void RemoveFoldersOfEndedRuns(const fs::path& temp, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    struct stat st {};
    if (!NamedByPrefix(folder.filename().string(), prefix) || lstat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      continue;
    const FolderLock lock = LockFolder(folder);
    if (!lock.held || !Names(folder, lock)) continue;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace

std::optional<std::string> MakeTempFolder(const std::string& prefix, std::string* why) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    *why = "no temp folder (TMPDIR): " + ec.message();
    return std::nullopt;
  }
  return MakeFolderIn(temp, prefix, why);
}

std::optional<std::string> MakeFolderIn(const std::string& parent, const std::string& prefix, std::string* why) {
  const fs::path temp(parent);
  std::lock_guard<std::mutex> guard(held_mutex);
  DropLocksOfRemovedFolders();
  RemoveFoldersOfEndedRuns(temp, prefix);
  // Another run clearing the temp folder may take the new folder's lock between its making
  // and ours, and remove it: then it is made again.
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string pattern = (temp / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      *why = "\"" + temp.string() + "\": " + std::strerror(errno);
      return std::nullopt;
    }
    FolderLock lock = LockFolder(pattern);
    if (lock.busy || !Names(pattern, lock)) continue;
    held_folders.push_back({pattern, std::move(lock.fd)});
    return pattern;
  }
  *why = "\"" + temp.string() + "\": no folder of its own could be made there";
  return std::nullopt;
}

}  // namespace pc
