#include "pc/services/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <deque>
#include <filesystem>
#include <limits>

#include "pc/host/comma_list.h"

namespace pc {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as many links as the host itself follows in one name

std::vector<std::string> EntriesDosTakesFor(int folder, std::string_view name) {
  // A descriptor of its own: the listing moves its offset and closes it.
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return {};
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return {};
  }
  std::vector<std::string> found;
  while (const dirent* entry = readdir(dir))
    if (SameDosName(entry->d_name, name)) found.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

// The entry of the open folder that DOS takes for `name`: the exact host name when there
// is one, else the first (in name order) that differs only in case.
std::optional<std::string> FindEntry(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  std::vector<std::string> found = EntriesDosTakesFor(folder, name);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// What a link holds, or nothing when it cannot be read.
std::optional<std::string> LinkTarget(int folder, const std::string& link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlinkat(folder, link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(length));
  return target;
}

// An absolute host path as a path from the mount's root, or nothing when it lies elsewhere.
std::optional<std::string> InsideMount(const Mount& mount, const std::string& path) {
  std::error_code ec;
  const fs::path real_root = fs::canonical(mount.host_folder, ec);
  for (std::string root : {mount.host_folder, ec ? mount.host_folder : real_root.string()}) {
    while (!root.empty() && root.back() == '/') root.pop_back();
    if (path == root) return "";
    if (path.starts_with(root + "/")) return path.substr(root.size() + 1);
  }
  return std::nullopt;
}

// Splits a name at \ and / (a link's target at /), dropping empty parts and ".".
std::vector<std::string> PathParts(std::string_view path, std::string_view separators) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    std::string part(path.substr(start, end - start));
    start = end + 1;
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

uint16_t DosErrorOf(int host_errno, uint16_t when_missing) {
  switch (host_errno) {
    case ENOENT: return when_missing;
    case ENOTDIR:
    case ENAMETOOLONG: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:   // the entry became a link after it was looked up
    case ENXIO: return kAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EROFS: return kWriteProtected;
    case EEXIST: return kFileExists;
    default: return kGeneralFailure;
  }
}

char DosUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameDosName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return DosUpper(x) == DosUpper(y); });
}

std::vector<std::string> EntriesDosTakesFor(const std::string& folder, std::string_view name) {
  UniqueFd open_folder(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!open_folder) return {};
  return EntriesDosTakesFor(open_folder.get(), name);
}

// Walks down from the root one entry at a time and never lets the host follow a link: a
// link's target is walked in its place (from the root when it is absolute), so a link
// that leads out of the mount ends the walk as a file DOS may not touch (5) or a path
// that is not there (3), and one that stays inside works as its target.
struct DosNames::Walk {
  const Mount& mount;
  std::deque<Pending> todo;
  std::vector<UniqueFd> folders;   // the root first
  std::vector<std::string> names;  // the host names of the folders below the root
  int links = 0;

  Resolved Found(std::string entry, const struct stat* st) {
    Resolved r;
    r.mount = &mount;
    r.host_path = mount.host_folder;
    for (const std::string& folder : names) r.host_path += "/" + folder;
    if (!entry.empty()) r.host_path += "/" + entry;
    r.entry = std::move(entry);
    r.folder = std::move(folders.back());
    r.exists = st != nullptr;
    if (st != nullptr) r.st = *st;
    return r;
  }

  // Puts the link's target in its place; false when it leads out of the mount.
  bool FollowLink(int folder, const std::string& link) {
    if (++links > kMaxLinks) return false;
    std::optional<std::string> target = LinkTarget(folder, link);
    if (target && target->starts_with('/')) {
      target = InsideMount(mount, *target);
      folders.erase(folders.begin() + 1, folders.end());
      names.clear();
    }
    if (!target) return false;
    std::vector<std::string> target_parts = PathParts(*target, "/");
    for (auto it = target_parts.rbegin(); it != target_parts.rend(); ++it) todo.push_front({std::move(*it), false});
    return true;
  }

  // One part of the name; a result when the walk ends at it.
  std::optional<Resolved> Step(Pending part) {
    const bool last = todo.empty();
    // Out of the mount at the name's own entry is a file DOS may not touch; further up,
    // a path that is not there.
    const bool typed_ahead = std::any_of(todo.begin(), todo.end(), [](const Pending& p) { return p.typed; });
    const uint16_t outside = typed_ahead ? kPathNotFound : kAccessDenied;
    if (part.name == "..") {
      if (folders.size() == 1) return Resolved::Failed(outside);
      folders.pop_back();
      names.pop_back();
      return std::nullopt;
    }
    const int folder = folders.back().get();
    std::optional<std::string> entry = FindEntry(folder, part.name);
    struct stat st {};
    if (entry && fstatat(folder, entry->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) entry.reset();
    if (!entry && !last) return Resolved::Failed(kPathNotFound);
    if (!entry) {
      if (part.typed) std::transform(part.name.begin(), part.name.end(), part.name.begin(), DosUpper);
      return Found(std::move(part.name), nullptr);
    }
    if (S_ISLNK(st.st_mode)) {
      if (!FollowLink(folder, *entry)) return Resolved::Failed(outside);
      return std::nullopt;
    }
    if (last) return Found(std::move(*entry), &st);
    if (!S_ISDIR(st.st_mode)) return Resolved::Failed(kPathNotFound);
    UniqueFd next(openat(folder, entry->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return Resolved::Failed(kPathNotFound);
    folders.push_back(std::move(next));
    names.push_back(std::move(*entry));
    return std::nullopt;
  }

  Resolved Run() {
    while (!todo.empty()) {
      Pending part = std::move(todo.front());
      todo.pop_front();
      if (std::optional<Resolved> ended = Step(std::move(part))) return std::move(*ended);
    }
    // The name ends at a folder: the root, or where ".." or a link led.
    struct stat st {};
    if (fstat(folders.back().get(), &st) != 0) return Resolved::Failed(kPathNotFound);
    return Found("", &st);
  }
};

DosNames::DosNames(std::vector<Mount> mounts, char current_drive)
    : mounts_(std::move(mounts)), current_drive_(DosUpper(current_drive)) {}

const Mount* DosNames::FindMount(char letter) const {
  for (const Mount& m : mounts_)
    if (m.letter == letter) return &m;
  return nullptr;
}

Resolved DosNames::Resolve(std::string_view name) const {
  char letter = current_drive_;
  if (name.size() >= 2 && name[1] == ':') {
    letter = DosUpper(name[0]);
    name.remove_prefix(2);
  }
  const Mount* mount = FindMount(letter);
  if (mount == nullptr) return Resolved::Failed(kInvalidDrive);
  UniqueFd root(open(mount->host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return Resolved::Failed(kDriveNotReady);
  if (!name.empty() && (name.back() == '\\' || name.back() == '/')) return Resolved::Failed(kPathNotFound);

  Walk walk{*mount, {}, {}, {}, 0};
  for (std::string& part : PathParts(name, "\\/")) {
    if (part != "..") {
      walk.todo.push_back({std::move(part), true});
    } else if (walk.todo.empty()) {
      return Resolved::Failed(kPathNotFound);  // never above the drive's root
    } else {
      walk.todo.pop_back();
    }
  }
  walk.folders.push_back(std::move(root));
  return walk.Run();
}

std::optional<Mount> ParseMount(std::string_view text, std::string* error) {

  auto fail = [&](const std::string& why) -> std::optional<Mount> {
    if (error != nullptr) *error = "\"" + std::string(text) + "\": " + why;
    return std::nullopt;
  };
  const char letter = text.empty() ? '\0' : DosUpper(text[0]);
  if (text.size() < 2 || letter < 'A' || letter > 'Z' || text[1] != '=')
    return fail("expected L=DIR[,size=KB][,ro] with a drive letter A to Z");
  Mount mount;
  mount.letter = letter;
  const std::vector<std::string> fields = SplitCommaList(text.substr(2));
  const std::string& folder = fields.front();
  if (folder.empty()) return fail("no folder given");
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string_view option = fields[i];
    constexpr std::string_view kSize = "size=";
    if (option == "ro") {
      mount.read_only = true;
    } else if (option.starts_with(kSize)) {
      const std::string_view digits = option.substr(kSize.size());
      uint64_t kb = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), kb);
      constexpr uint64_t kMaxKb = std::numeric_limits<uint64_t>::max() / 1024;  // its bytes must be countable
      if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
        return fail("size must be a number of KB, not \"" + std::string(digits) + "\"");
      if (ec == std::errc::result_out_of_range || kb > kMaxKb)
        return fail("size must be at most " + std::to_string(kMaxKb) + " KB, not " + std::string(digits));
      mount.size_kb = kb;
    } else {
      return fail("unknown option \"" + std::string(option) + "\" (size=KB or ro)");
    }
  }
  std::error_code ec;
  const fs::path absolute = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(absolute, ec)) return fail("\"" + folder + "\" is not an existing folder");
  mount.host_folder = absolute.string();
  return mount;
}

}  // namespace pc
