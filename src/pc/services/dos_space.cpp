#include "pc/services/dos_space.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace pc {

namespace {

// Every byte of the regular files below the folder, each file once however many names it
// has; links are not followed, what they point at inside is counted where it is.
uint64_t FolderBytes(const std::string& folder) {
  namespace fs = std::filesystem;
  uint64_t total = 0;
  std::set<std::pair<dev_t, ino_t>> counted;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && counted.emplace(st.st_dev, st.st_ino).second)
      total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

}  // namespace

uint64_t DosSpace::Used(const Mount& mount) {
  auto it = used_.find(mount.letter);
  if (it == used_.end()) it = used_.emplace(mount.letter, FolderBytes(mount.host_folder)).first;
  return it->second;
}

size_t DosSpace::Fitting(const Mount& mount, uint64_t position, uint64_t size, size_t count) {
  if (!mount.size_kb) return count;
  const uint64_t limit = *mount.size_kb * 1024;
  const uint64_t used = Used(mount);
  const uint64_t room = limit > used ? limit - used : 0;
  const uint64_t end = position + count;
  const uint64_t growth = end > size ? end - size : 0;
  return growth <= room ? count : count - static_cast<size_t>(std::min<uint64_t>(growth - room, count));
}

void DosSpace::Resized(const Mount& mount, uint64_t before, uint64_t after) {
  auto it = used_.find(mount.letter);
  if (it == used_.end()) return;  // counted when first needed, with this change in it
  it->second = after >= before ? it->second + (after - before) : it->second - std::min(it->second, before - after);
}

void DosSpace::Removed(const Mount& mount, const struct stat& st) {
  if (S_ISREG(st.st_mode) && st.st_nlink <= 1) Resized(mount, static_cast<uint64_t>(st.st_size), 0);
}

}  // namespace pc
