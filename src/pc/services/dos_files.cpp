#include "pc/services/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>  // renameat2
#include <deque>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "pc/host/comma_list.h"
#include "pc/host/host_lock.h"

#include "pc/services/dos.h"

namespace pc {
namespace fs = std::filesystem;

namespace {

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
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kGeneralFailure = 162,
};

constexpr int kHandleCount = 20;
constexpr uint16_t kFirstHandle = 5;  // 0..4 are the standard devices
constexpr size_t kMaxNameLength = 255;
constexpr int kMaxLinks = 40;  // as many links as the host itself follows in one name

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// DOS knows one read-only attribute; on the host it is the absence of every write bit.
// Looking at the bits (not at access()) keeps root from writing a read-only file.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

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
    default: return kGeneralFailure;
  }
}

// A host file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The entry of the open folder that DOS takes for `name`: the exact host name when there
// is one, else the first (in name order) that differs only in case.
std::optional<std::string> FindEntry(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  // A descriptor of its own: the listing moves its offset and closes it.
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (SameIgnoringCase(entry_name, name) && (!found || entry_name < *found)) found = std::string(entry_name);
  }
  closedir(dir);
  return found;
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

// Every byte of the regular files below the folder, each file once however many names it
// has; links are not followed, what they point at inside is counted where it is.
uint64_t FolderBytes(const std::string& folder) {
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

ssize_t ReadFully(int fd, uint8_t* to, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, to + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Bytes written, or -1 on a host error; a full host disk ends the write early, as on DOS.
ssize_t WriteFully(int fd, const uint8_t* from, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, from + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) break;
    if (n < 0) return -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

struct OpenFile {
  int fd = -1;
  const Mount* mount = nullptr;
  bool can_read = false;
  bool can_write = false;
  // The host file, and how this handle takes part in its lock against other processes.
  dev_t device = 0;
  ino_t inode = 0;
  bool host_writer = false;  // the descriptor writes the host file
  bool holds_lock = false;   // the one writer of this PC that holds the file's lock
};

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
};

Resolved Failed(uint16_t error) {
  Resolved r;
  r.error = error;
  return r;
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

struct DosFiles::Impl {
  Memory& memory;
  std::vector<Mount> mounts;
  char current_drive;
  OpenFile files[kHandleCount];

  const Mount* FindMount(char letter) const {
    for (const Mount& m : mounts)
      if (m.letter == letter) return &m;
    return nullptr;
  }

  // DOS resolves the name as text first (so "A\..\B" needs no A), then looks each folder
  // up case-insensitively; the last part may be missing and then gets its upper-case name.
  Resolved Resolve(std::string_view name) const {
    char letter = current_drive;
    if (name.size() >= 2 && name[1] == ':') {
      letter = UpperAscii(name[0]);
      name.remove_prefix(2);
    }
    const Mount* mount = FindMount(letter);
    if (mount == nullptr) return Failed(kInvalidDrive);
    UniqueFd root(open(mount->host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return Failed(kDriveNotReady);
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) return Failed(kPathNotFound);

    std::deque<Pending> parts;
    for (std::string& part : PathParts(name, "\\/")) {
      if (part != "..") {
        parts.push_back({std::move(part), true});
      } else if (parts.empty()) {
        return Failed(kPathNotFound);  // never above the drive's root
      } else {
        parts.pop_back();
      }
    }
    return Walk(*mount, std::move(root), std::move(parts));
  }

  // A part of a name still to walk; typed: it comes from the DOS name (a new file gets it
  // in upper case), not from a link's target.
  struct Pending {
    std::string name;
    bool typed = false;
  };

  // Walks down from the root one entry at a time and never lets the host follow a link: a
  // link's target is walked in its place (from the root when it is absolute), so a link
  // that leads out of the mount ends the walk as a file DOS may not touch (5) or a path
  // that is not there (3), and one that stays inside works as its target.
  Resolved Walk(const Mount& mount, UniqueFd root, std::deque<Pending> todo) const {
    std::vector<UniqueFd> folders;   // the root first
    std::vector<std::string> names;  // the host names of the folders below the root
    folders.push_back(std::move(root));
    auto found = [&](std::string entry, const struct stat* st) {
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
    };
    int links = 0;
    while (!todo.empty()) {
      Pending part = std::move(todo.front());
      todo.pop_front();
      const bool last = todo.empty();
      // Out of the mount at the name's own entry is a file DOS may not touch; further up,
      // a path that is not there.
      const bool typed_ahead = std::any_of(todo.begin(), todo.end(), [](const Pending& p) { return p.typed; });
      const uint16_t outside = typed_ahead ? kPathNotFound : kAccessDenied;
      if (part.name == "..") {
        if (folders.size() == 1) return Failed(outside);
        folders.pop_back();
        names.pop_back();
        continue;
      }
      const int folder = folders.back().get();
      std::optional<std::string> entry = FindEntry(folder, part.name);
      struct stat st {};
      if (entry && fstatat(folder, entry->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) entry.reset();
      if (!entry && !last) return Failed(kPathNotFound);
      if (!entry) {
        if (part.typed) std::transform(part.name.begin(), part.name.end(), part.name.begin(), UpperAscii);
        return found(std::move(part.name), nullptr);
      }
      if (S_ISLNK(st.st_mode)) {
        if (++links > kMaxLinks) return Failed(outside);
        std::optional<std::string> target = LinkTarget(folder, *entry);
        if (target && target->starts_with('/')) {
          target = InsideMount(mount, *target);
          folders.erase(folders.begin() + 1, folders.end());
          names.clear();
        }
        if (!target) return Failed(outside);
        std::vector<std::string> target_parts = PathParts(*target, "/");
        for (auto it = target_parts.rbegin(); it != target_parts.rend(); ++it) todo.push_front({std::move(*it), false});
        continue;
      }
      if (last) return found(std::move(*entry), &st);
      if (!S_ISDIR(st.st_mode)) return Failed(kPathNotFound);
      UniqueFd next(openat(folder, entry->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return Failed(kPathNotFound);
      folders.push_back(std::move(next));
      names.push_back(std::move(*entry));
    }
    // The name ends at a folder: the root, or where ".." or a link led.
    struct stat st {};
    if (fstat(folders.back().get(), &st) != 0) return Failed(kPathNotFound);
    return found("", &st);
  }

  // The zero-terminated name at segment:offset (DS:DX for most functions).
  Resolved ResolveName(uint16_t segment, uint16_t offset) const {
    std::string name;
    for (uint16_t i = 0;; ++i) {
      char c = static_cast<char>(memory.Byte(Memory::Linear(segment, static_cast<uint16_t>(offset + i))));
      if (c == '\0') break;
      if (name.size() == kMaxNameLength) return Failed(kPathNotFound);
      name += c;
    }
    return Resolve(name);
  }
  Resolved ResolveName(const Registers& regs) const { return ResolveName(regs.ds, regs.dx); }

  OpenFile* FindFile(uint16_t handle) {
    if (handle < kFirstHandle || handle >= kFirstHandle + kHandleCount) return nullptr;
    OpenFile& f = files[handle - kFirstHandle];
    return f.fd >= 0 ? &f : nullptr;
  }

  int FreeSlot() const {
    for (int i = 0; i < kHandleCount; ++i)
      if (files[i].fd < 0) return i;
    return -1;
  }

  static void Succeed(Registers& regs, uint16_t ax) {
    regs.ax = ax;
    regs.set_carry(false);
  }
  static void Fail(Registers& regs, uint16_t error) {
    regs.ax = error;
    regs.set_carry(true);
  }

  void HandOut(Registers& regs, int slot, OpenFile file, const Mount* mount, bool can_read, bool can_write) {
    file.mount = mount;
    file.can_read = can_read;
    file.can_write = can_write;
    files[slot] = file;
    Succeed(regs, static_cast<uint16_t>(kFirstHandle + slot));
  }

  // Opens the resolved entry without following a link that took its place, as a regular
  // file only (a pipe or a device would hang or misbehave). A writer takes the file's lock
  // unless a handle of this PC holds it already: the handles of one DOS program share the
  // file, another process gets a sharing violation.
  bool OpenEntry(const Resolved& r, int flags, mode_t mode, uint16_t when_missing, OpenFile& file,
                 uint16_t& error) const {
    UniqueFd fd(openat(r.folder.get(), r.entry.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    struct stat st {};
    if (!fd) {
      error = DosErrorOf(errno, when_missing);
      return false;
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error = kAccessDenied;
      return false;
    }
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.host_writer = (flags & O_ACCMODE) != O_RDONLY;
    file.holds_lock = file.host_writer && LockHolder(file) == nullptr;
    if (file.holds_lock && !LockForWriting(fd.get())) {
      error = kSharingViolation;
      return false;
    }
    file.fd = fd.release();
    return true;
  }

  const OpenFile* LockHolder(const OpenFile& file) const {
    for (const OpenFile& f : files)
      if (f.fd >= 0 && f.holds_lock && f.device == file.device && f.inode == file.inode) return &f;
    return nullptr;
  }

  void Create(Registers& regs) {
    Resolved r = ResolveName(regs);
    if (r.error != 0) return Fail(regs, r.error);
    if (r.exists && (!S_ISREG(r.st.st_mode) || IsReadOnly(r.st))) return Fail(regs, kAccessDenied);
    if (r.mount->read_only) return Fail(regs, kWriteProtected);
    int slot = FreeSlot();
    if (slot < 0) return Fail(regs, kTooManyOpenFiles);
    // The read-only attribute takes effect for later opens; this handle still writes.
    const mode_t mode = (regs.cl() & 0x01) ? 0444 : 0666;
    uint16_t error = 0;
    OpenFile file;
    if (!OpenEntry(r, O_RDWR | O_CREAT, mode, kPathNotFound, file, error)) return Fail(regs, error);
    // Cut only once the lock is held: another process's file is never emptied. An empty file
    // is not cut at all, which would have the host write it out when it is closed.
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || (st.st_size != 0 && ftruncate(file.fd, 0) != 0)) {
      close(file.fd);
      return Fail(regs, kGeneralFailure);
    }
    HandOut(regs, slot, file, r.mount, true, true);
  }

  void Open(Registers& regs) {
    const uint8_t access = regs.al() & 0x07;  // the sharing bits have no meaning here
    if (access > 2) return Fail(regs, kInvalidAccessCode);
    const bool can_read = access != 1, can_write = access != 0;
    Resolved r = ResolveName(regs);
    if (r.error != 0) return Fail(regs, r.error);
    if (!r.exists) return Fail(regs, kFileNotFound);
    if (!S_ISREG(r.st.st_mode) || (can_write && IsReadOnly(r.st))) return Fail(regs, kAccessDenied);
    int slot = FreeSlot();
    if (slot < 0) return Fail(regs, kTooManyOpenFiles);
    // A write-protected disk opens for writing as on DOS; only a write is refused.
    const int flags = (can_write && !r.mount->read_only) ? (can_read ? O_RDWR : O_WRONLY) : O_RDONLY;
    uint16_t error = 0;
    OpenFile file;
    if (!OpenEntry(r, flags, 0, kFileNotFound, file, error)) return Fail(regs, error);
    HandOut(regs, slot, file, r.mount, can_read, can_write);
  }

  void Close(Registers& regs) {
    OpenFile* f = FindFile(regs.bx);
    if (f == nullptr) return Fail(regs, kInvalidHandle);
    const OpenFile closed = *f;
    close(f->fd);
    *f = OpenFile{};
    if (closed.holds_lock) {  // the lock goes to another writer of this PC, if there is one
      for (OpenFile& other : files) {
        if (other.fd >= 0 && other.host_writer && other.device == closed.device && other.inode == closed.inode) {
          other.holds_lock = LockForWriting(other.fd);
          break;
        }
      }
    }
    regs.set_carry(false);
  }

  void Read(Registers& regs) {
    OpenFile* f = FindFile(regs.bx);
    if (f == nullptr) return Fail(regs, kInvalidHandle);
    if (!f->can_read) return Fail(regs, kAccessDenied);
    std::vector<uint8_t> buffer(regs.cx);
    ssize_t n = ReadFully(f->fd, buffer.data(), buffer.size());
    if (n < 0) return Fail(regs, kGeneralFailure);
    memory.Write(Memory::Linear(regs.ds, regs.dx), buffer.data(), static_cast<size_t>(n));
    Succeed(regs, static_cast<uint16_t>(n));
  }

  // How many of `count` bytes written at the file's position fit in the drive's space.
  size_t BytesThatFit(const OpenFile& f, size_t count) const {
    if (!f.mount->size_kb) return count;
    struct stat st {};
    const off_t position = lseek(f.fd, 0, SEEK_CUR);
    if (fstat(f.fd, &st) != 0 || position < 0) return count;  // the write itself will fail
    const uint64_t limit = *f.mount->size_kb * 1024;
    const uint64_t used = FolderBytes(f.mount->host_folder);
    const uint64_t room = limit > used ? limit - used : 0;
    const uint64_t end = static_cast<uint64_t>(position) + count;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t growth = end > size ? end - size : 0;
    return growth <= room ? count : count - static_cast<size_t>(std::min<uint64_t>(growth - room, count));
  }

  void Write(Registers& regs) {
    OpenFile* f = FindFile(regs.bx);
    if (f == nullptr) return Fail(regs, kInvalidHandle);
    if (!f->can_write) return Fail(regs, kAccessDenied);
    if (f->mount->read_only) return Fail(regs, kWriteProtected);
    if (regs.cx == 0) {  // DOS cuts the file at the current position
      const off_t position = lseek(f->fd, 0, SEEK_CUR);
      if (position < 0 || ftruncate(f->fd, position) != 0) return Fail(regs, kGeneralFailure);
      return Succeed(regs, 0);
    }
    std::vector<uint8_t> buffer(BytesThatFit(*f, regs.cx));
    memory.Read(Memory::Linear(regs.ds, regs.dx), buffer.data(), buffer.size());
    ssize_t n = WriteFully(f->fd, buffer.data(), buffer.size());
    if (n < 0) return Fail(regs, kGeneralFailure);
    Succeed(regs, static_cast<uint16_t>(n));
  }

  void Delete(Registers& regs) {
    Resolved r = ResolveName(regs);
    if (r.error != 0) return Fail(regs, r.error);
    if (!r.exists) return Fail(regs, kFileNotFound);
    if (!S_ISREG(r.st.st_mode) || IsReadOnly(r.st)) return Fail(regs, kAccessDenied);
    if (r.mount->read_only) return Fail(regs, kWriteProtected);
    // A file that a writer holds open, here or in another process, stays where it is.
    uint16_t error = 0;
    OpenFile probe;
    if (!OpenEntry(r, O_RDWR, 0, kFileNotFound, probe, error)) return Fail(regs, error);
    close(probe.fd);
    if (!probe.holds_lock) return Fail(regs, kSharingViolation);
    if (unlinkat(r.folder.get(), r.entry.c_str(), 0) != 0) return Fail(regs, DosErrorOf(errno, kFileNotFound));
    regs.set_carry(false);
  }

  // DS:DX names the file, ES:DI its new name on the same drive, which must not exist yet.
  void Rename(Registers& regs) {
    Resolved from = ResolveName(regs);
    if (from.error != 0) return Fail(regs, from.error);
    if (!from.exists) return Fail(regs, kFileNotFound);
    if (!S_ISREG(from.st.st_mode)) return Fail(regs, kAccessDenied);
    Resolved to = ResolveName(regs.es, regs.di);
    if (to.error != 0) return Fail(regs, to.error);
    if (to.mount != from.mount) return Fail(regs, kNotSameDevice);
    if (to.exists || to.entry.empty()) return Fail(regs, kAccessDenied);
    if (from.mount->read_only) return Fail(regs, kWriteProtected);
    // A file that a writer holds open keeps its name: a program that closed its new file
    // and renames it into place must not take over the half-written file of another.
    UniqueFd probe(openat(from.folder.get(), from.entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!probe) return Fail(regs, DosErrorOf(errno, kFileNotFound));
    if (LockedByAnotherWriter(probe.get())) return Fail(regs, kSharingViolation);
    // Never over a file that another process made in the meantime (where the host file
    // system can promise that; else as checked above).
    int renamed = renameat2(from.folder.get(), from.entry.c_str(), to.folder.get(), to.entry.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL)
      renamed = renameat(from.folder.get(), from.entry.c_str(), to.folder.get(), to.entry.c_str());
    if (renamed != 0) return Fail(regs, errno == EEXIST ? uint16_t{kAccessDenied} : DosErrorOf(errno, kFileNotFound));
    regs.set_carry(false);
  }

  // DS:SI names a file; ES:DI receives the drive, the path from its root and the name, in
  // upper case with backslashes, as DOS would name it wherever it was asked from.
  void TrueName(Registers& regs) {
    Resolved r = ResolveName(regs.ds, regs.si);
    if (r.error != 0) return Fail(regs, r.error);
    std::string name = std::string(1, r.mount->letter) + ":" + r.host_path.substr(r.mount->host_folder.size());
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.size() == 2) name += '\\';
    std::transform(name.begin(), name.end(), name.begin(), UpperAscii);
    if (name.size() > kMaxNameLength) return Fail(regs, kPathNotFound);
    name += '\0';
    memory.Write(Memory::Linear(regs.es, regs.di), reinterpret_cast<const uint8_t*>(name.data()), name.size());
    regs.set_carry(false);
  }
};

DosFiles::DosFiles(Memory& memory, std::vector<Mount> mounts, char current_drive)
    : impl_(new Impl{memory, std::move(mounts), UpperAscii(current_drive), {}}) {}

DosFiles::~DosFiles() {
  for (OpenFile& f : impl_->files)
    if (f.fd >= 0) close(f.fd);
}

bool DosFiles::Interrupt21(Registers& regs) {
  switch (regs.ah()) {
    case int21::kCreateFile: impl_->Create(regs); return true;
    case int21::kOpenFile: impl_->Open(regs); return true;
    case int21::kCloseFile: impl_->Close(regs); return true;
    case int21::kReadFile: impl_->Read(regs); return true;
    case int21::kWriteFile: impl_->Write(regs); return true;
    case int21::kDeleteFile: impl_->Delete(regs); return true;
    case int21::kRenameFile: impl_->Rename(regs); return true;
    case int21::kTrueName: impl_->TrueName(regs); return true;
    default: return false;
  }
}

std::optional<std::string> DosFiles::HostPath(std::string_view dos_name) const {
  Resolved r = impl_->Resolve(dos_name);
  if (r.error != 0) return std::nullopt;
  return r.host_path;
}

std::optional<Mount> ParseMount(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Mount> {
    if (error != nullptr) *error = "\"" + std::string(text) + "\": " + why;
    return std::nullopt;
  };
  const char letter = text.empty() ? '\0' : UpperAscii(text[0]);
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
