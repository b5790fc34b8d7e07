#include "pc/disk/host_image_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "pc/host/background.h"
#include "pc/host/host_file.h"
#include "pc/host/host_read.h"
#include "pc/host/host_lock.h"
#include "pc/host/name_taking.h"
#include "pc/host/printable.h"
#include "pc/host/sha256.h"

namespace pc {

namespace {

std::string Reason() { return std::strerror(errno); }

// Fills `place` from `offset` on: false with errno 0 when the file ends first.
bool ReadFully(int fd, size_t offset, std::span<uint8_t> place) {
  while (!place.empty()) {
    ssize_t got = pread(fd, place.data(), place.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = 0;
      return false;
    }
    place = place.subspan(static_cast<size_t>(got));
    offset += static_cast<size_t>(got);
  }
  return true;
}

// Fills the places in order from the file's start, and finds the file's end right after
// them: false with errno 0 when the file is shorter or longer than they are.
bool ReadExactly(int fd, const std::vector<std::span<uint8_t>>& places) {
  size_t offset = 0;
  for (std::span<uint8_t> place : places) {
    if (!ReadFully(fd, offset, place)) return false;
    offset += place.size();
  }
  uint8_t past_end;
  if (ReadFully(fd, offset, {&past_end, 1})) {
    errno = 0;  // longer
    return false;
  }
  return errno == 0;
}

// A hash of bytes given piece by piece, the same however they are cut: it only has to
// tell a file rewritten on the host from the one read or saved. Four lanes of eight bytes a
// step, so that the multiplications overlap.
class ContentHash {
 public:
  void Add(std::span<const uint8_t> piece) {
    total_ += piece.size();
    if (carried_ > 0) {
      const size_t take = std::min(kBlock - carried_, piece.size());
      std::memcpy(carry_ + carried_, piece.data(), take);
      carried_ += take;
      piece = piece.subspan(take);
      if (carried_ < kBlock) return;
      Mix(carry_);
      carried_ = 0;
    }
    for (; piece.size() >= kBlock; piece = piece.subspan(kBlock)) Mix(piece.data());
    if (!piece.empty()) std::memcpy(carry_, piece.data(), piece.size());
    carried_ = piece.size();
  }
  size_t Value() {
    if (carried_ > 0) {
      std::memset(carry_ + carried_, 0, kBlock - carried_);
      Mix(carry_);
      carried_ = 0;
    }
    uint64_t hash = total_;
    for (uint64_t lane : lanes_) hash = (hash ^ lane) * kMultiplier;
    return static_cast<size_t>(hash ^ (hash >> 32));
  }

 private:
  static constexpr size_t kBlock = 32;
  static constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDu;
  void Mix(const uint8_t* block) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, block + lane * 8, sizeof word);
      lanes_[lane] = (lanes_[lane] ^ word) * kMultiplier;
      lanes_[lane] ^= lanes_[lane] >> 32;
    }
  }
  uint64_t lanes_[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x27D4EB2F165667C5u};
  uint8_t carry_[kBlock];
  size_t carried_ = 0;
  uint64_t total_ = 0;
};

size_t HashOf(const HostImageFile::Pieces& pieces) {
  ContentHash hash;
  for (std::span<const uint8_t> piece : pieces) hash.Add(piece);
  return hash.Value();
}

// The hash of what the file open at `fd` holds now, read in blocks from its start to its
// end; nothing when it cannot be read.
std::optional<size_t> HashOfFile(int fd) {
  ContentHash hash;
  std::vector<uint8_t> block(1 << 16);
  for (off_t offset = 0;;) {
    const ssize_t got = pread(fd, block.data(), block.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return hash.Value();
    hash.Add(std::span(block.data(), static_cast<size_t>(got)));
    offset += got;
  }
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The file's last change was two seconds old when `info` was taken, FAT's two seconds the
// coarsest time: any later change shows in its change time, which no one can set back.
bool SettledAt(const struct stat& info) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - info.st_ctim.tv_sec >= 2;
}

// Gives a save's temporary file its name. A name that is not the file's own yet (a new
// disk's, or one beside) is taken only while no file has it, so that of two runs that make
// the same new file, neither loses its disk without a word.
bool GiveName(const std::string& temporary, const std::string& destination, bool replace) {
  return replace ? rename(temporary.c_str(), destination.c_str()) == 0 : RenameNoReplace(temporary, destination);
}

constexpr char kSavingMark[] = ".saving-";  // NAME.saving-XXXXXX, a save's temporary file

// The temporary files of saves of `target` that were cut off (the lock shows none is under way).
void RemoveCutOffSaves(const std::string& target) {
  const std::string::size_type slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + kSavingMark;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

std::string NameOfUser(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user ? user->pw_name : std::to_string(uid);
}

std::string NameOfGroup(gid_t gid) {
  const group* found = getgrgid(gid);
  return found ? found->gr_name : std::to_string(gid);
}

// NAME.trackdup-N with the suffix, the first N that names nothing.
std::string FreeNameBeside(const std::string& target, const std::string& suffix) {
  for (int n = 1;; ++n) {
    std::string name = target + ".trackdup-" + std::to_string(n) + suffix;
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
  }
}

}  // namespace

bool HostImageFile::Identity::operator==(const Identity& other) const {
  return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified);
}

HostImageFile::Identity HostImageFile::IdentityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

HostImageFile::HostImageFile(std::string path, std::string target, int lock_fd, mode_t mode, bool writable)
    : path_(std::move(path)), target_(std::move(target)), lock_fd_(lock_fd), mode_(mode), writable_(writable) {}

HostImageFile::HostImageFile(HostImageFile&& other) noexcept { *this = std::move(other); }

HostImageFile& HostImageFile::operator=(HostImageFile&& other) noexcept {
  if (this == &other) return *this;
  if (lock_fd_ >= 0) close(lock_fd_);
  path_ = std::move(other.path_);
  target_ = std::move(other.target_);
  lock_fd_ = std::exchange(other.lock_fd_, -1);
  loaded_ = other.loaded_;
  loaded_changed_ = other.loaded_changed_;
  content_hash_ = other.content_hash_;
  read_settled_ = other.read_settled_;
  digest_saves_ = other.digest_saves_;
  saved_sha256_ = std::move(other.saved_sha256_);
  mode_ = other.mode_;
  owner_ = other.owner_;
  owner_noted_ = other.owner_noted_;
  writable_ = other.writable_;
  settled_ = other.settled_;
  return *this;
}

HostImageFile::~HostImageFile() {
  if (lock_fd_ >= 0) close(lock_fd_);
}

std::optional<HostImageFile> HostImageFile::Open(const std::string& path, bool write_protected,
                                                 std::string* error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    *error = Quoted(path) + ": " + Reason();
    return std::nullopt;
  }
  // Checked on the bits, not by access(), so that running as root changes nothing.
  bool writable = !write_protected && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  // Non-blocking, so that a FIFO put in the file's place since the check cannot hang the PC.
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | kFlags);
  if (fd < 0 && writable && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;  // a disk the host will not let us write is a write-protected one
    fd = open(path.c_str(), O_RDONLY | kFlags);
  }
  if (fd < 0) {
    *error = Quoted(path) + ": " + Reason();
    return std::nullopt;
  }
  HostImageFile file(path, Target(path), fd, 0, writable);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = Quoted(path) + ": not a diskette image";
    return std::nullopt;
  }
  // Read whole later: a sparse file of gigabytes would cost as much memory.
  if (static_cast<uint64_t>(info.st_size) > kMostImageFileBytes) {
    *error = Quoted(path) + ": not a diskette image: its " + std::to_string(info.st_size) +
             " bytes are more than any diskette holds";
    return std::nullopt;
  }
  if (writable && !LockForWriting(fd)) {
    *error = Quoted(path) + " is in use: another process (or the other drive) has it open for writing";
    return std::nullopt;
  }
  file.loaded_ = IdentityOf(info);
  file.loaded_changed_ = info.st_ctim;
  file.mode_ = info.st_mode & 07777;
  file.owner_ = std::pair{info.st_uid, info.st_gid};
  if (writable) RemoveCutOffSaves(file.target_);
  std::string why;
  if (writable && !CanSaveAt(file.target_, &why)) {
    *error = Quoted(path) + " could not be saved: " + why;
    return std::nullopt;
  }
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  file.settled_ = now.tv_sec - info.st_mtim.tv_sec >= 2;  // FAT's two seconds the coarsest
  return file;
}

bool HostImageFile::Read(const std::vector<std::span<uint8_t>>& places, std::string* error) {
  struct stat before {};
  const bool settled = fstat(lock_fd_, &before) == 0 && loaded_ && IdentityOf(before) == *loaded_ &&
                       SameTime(before.st_ctim, loaded_changed_) && SettledAt(before);
  if (!ReadExactly(lock_fd_, places)) {
    *error = Quoted(path_) + ": cannot be read: " + (errno ? Reason() : "it changed while it was read");
    return false;
  }
  content_hash_ = HashOf(Pieces(places.begin(), places.end()));
  read_settled_ = settled;
  return true;
}

bool HostImageFile::ReadAt(size_t offset, std::span<uint8_t> into) const {
  return ReadFully(lock_fd_, offset, into);
}

bool HostImageFile::ChangedSinceLoaded() const {
  struct stat info {};
  if (!loaded_ || lock_fd_ < 0) return false;
  return fstat(lock_fd_, &info) != 0 || !(IdentityOf(info) == *loaded_);
}

bool HostImageFile::CanSaveAt(const std::string& target, std::string* why) {
  std::string temporary = target + kSavingMark + "XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot make a temporary file beside " + Quoted(target) + ": " + Reason();
    return false;
  }
  close(fd);
  unlink(temporary.c_str());
  return true;
}

HostImageFile HostImageFile::ToMake(const std::string& path) {
  return HostImageFile(path, path, -1, NewFileMode(), true);
}

bool HostImageFile::WriteReplacement(const std::string& destination, const Pieces& pieces,
                                     std::string* error) {
  std::string temporary = destination + kSavingMark + "XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot make a temporary file beside " + Quoted(destination) + ": " + Reason();
    return false;
  }
  // The disk starts taking the bytes at once, and the hashes are made while it does. The
  // new file carries the lock before it takes the name, so the image is never unlocked.
  InBackground<std::string> digest;
  if (digest_saves_) {
    digest = InBackground<std::string>::Start([&pieces] {
      Sha256 sha256;
      for (std::span<const uint8_t> piece : pieces) sha256.Add(piece);
      return sha256.HexDigest();
    });
  }
  KeepOwner(fd, error);
  bool written = fchmod(fd, mode_) == 0 && WriteAll(fd, pieces);
  if (written) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  const size_t hash = written ? HashOf(pieces) : 0;
  written = written && fsync(fd) == 0 && LockForWriting(fd);
  struct stat info {};
  if (written) written = fstat(fd, &info) == 0;
  if (!written || !GiveName(temporary, destination, loaded_ && destination == target_)) {
    *error = "cannot write " + Quoted(destination) + ": " + Reason();
    unlink(temporary.c_str());
    close(fd);
    return false;
  }
  // The rename itself is on the disk only once the folder is.
  SyncFolderOf(destination);
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = fd;
  loaded_ = IdentityOf(info);
  loaded_changed_ = info.st_ctim;
  content_hash_ = hash;
  read_settled_ = false;  // just written: a rewrite within the file's time would not show
  saved_sha256_ = digest.valid() ? digest.get() : "";
  target_ = destination;
  return true;
}

void HostImageFile::KeepOwner(int fd, std::string* note) {
  if (!owner_) return;
  const auto [uid, gid] = *owner_;
  if (fchown(fd, uid, gid) == 0) return;
  const bool group_kept = fchown(fd, static_cast<uid_t>(-1), gid) == 0;
  if (owner_noted_) return;
  owner_noted_ = true;
  struct stat now {};
  fstat(fd, &now);
  const std::string kept_not = group_kept ? "owner " + NameOfUser(uid)
                                          : "owner and group " + NameOfUser(uid) + ":" + NameOfGroup(gid);
  *note = Quoted(path_) + " now belongs to " + NameOfUser(now.st_uid) + ":" + NameOfGroup(now.st_gid) + ": its " +
          kept_not + " cannot be given to a file this user writes";
}

std::optional<HostImageFile::SavedFile> HostImageFile::last_save() const {
  if (!loaded_ || saved_sha256_.empty()) return std::nullopt;
  return SavedFile{loaded_->device, loaded_->inode, loaded_->size, loaded_->modified, content_hash_, saved_sha256_};
}

bool HostImageFile::StillHolds(const std::string& path, const SavedFile& saved) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == saved.device &&
                    info.st_ino == saved.inode && info.st_size == saved.size &&
                    SameTime(info.st_mtim, saved.modified);
  const bool holds = same && HashOfFile(fd) == saved.content_hash;
  close(fd);
  return holds;
}

bool HostImageFile::Unchanged(const struct stat& info) const {
  if (!loaded_ || !(IdentityOf(info) == *loaded_)) return false;
  // The same inode: the one held open here.
  if (read_settled_ && SameTime(info.st_ctim, loaded_changed_)) return true;
  return HashOfFile(lock_fd_) == content_hash_;
}

std::optional<HostImageFile::Saved> HostImageFile::Save(const Pieces& pieces, std::string* message) {
  struct stat info {};
  bool changed_on_host = false;
  if (stat(target_.c_str(), &info) == 0) {
    changed_on_host = !Unchanged(info);
  } else if (errno != ENOENT) {
    *message = "cannot reach " + Quoted(target_) + ": " + Reason();
    return std::nullopt;
  }
  std::string destination = changed_on_host ? FreeNameBeside(target_, "") : target_;
  std::string kept = target_;
  message->clear();
  if (!WriteReplacement(destination, pieces, message)) {
    // A new file's name that another process gave its own file meanwhile stays that file's.
    if (changed_on_host || loaded_ || lstat(target_.c_str(), &info) != 0) return std::nullopt;
    changed_on_host = true;
    destination = FreeNameBeside(target_, "");
    message->clear();
    if (!WriteReplacement(destination, pieces, message)) return std::nullopt;
  }
  if (!changed_on_host) return Saved::kInPlace;
  *message = Quoted(kept) + " was changed on the host since it was loaded and is kept as it is; the disk is saved to " +
             Quoted(destination);
  return Saved::kBeside;
}

bool HostImageFile::SaveBeside(std::span<const uint8_t> bytes, const std::string& suffix, std::string* message) {
  std::string destination = FreeNameBeside(target_, suffix);
  if (!WriteReplacement(destination, {bytes}, message)) return false;
  *message = destination;
  return true;
}

}  // namespace pc
