// The host file behind a disk image while the disk is in a drive. It is locked against a
// second writer while the disk is writable (an OFD lock, as emulators lock their images),
// and saved whole and atomically: a temporary file beside it, fsync, rename, fsync of the
// folder, into the file a symlink points to. A file changed on the host since it was opened
// or last saved is never overwritten: the disk then goes to NAME.trackdup-N beside it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pc {

class HostImageFile {
 public:
  // Opens an existing regular file, to be read by Read and ReadAt. It is writable unless
  // `write_protected` or its write bits are clear; a writable one is locked, and one that
  // another open (another process, or the other drive) holds locked is refused as in use.
  // Holding the lock, it removes what a save cut off by a kill left beside the file.
  static std::optional<HostImageFile> Open(const std::string& path, bool write_protected, std::string* error);
  // A file that does not exist yet; the first save makes it.
  static HostImageFile ToMake(const std::string& path);
  // A save's temporary file can be made beside `target` (its folder takes a new file, and
  // the temporary name fits): tried once, so that a disk that could not be saved is told
  // before anything is written to it. False and why when not.
  static bool CanSaveAt(const std::string& target, std::string* why);

  HostImageFile(HostImageFile&& other) noexcept;
  HostImageFile& operator=(HostImageFile&& other) noexcept;
  ~HostImageFile();

  bool writable() const { return writable_; }
  const std::string& path() const { return path_; }
  size_t size() const { return loaded_ ? static_cast<size_t>(loaded_->size) : 0; }
  // The file was last written longer ago than a file system's time granularity can hide: a
  // rewrite on the host from now on shows in its time, without its bytes read now.
  bool settled() const { return settled_; }

  // Reads the whole file into the places in order (a raw disk's tracks, so that the disk is
  // read where it stays); the file must end right after them. These bytes are what a save
  // later tells a file changed on the host by. False, and why in *error, when it fails.
  bool Read(const std::vector<std::span<uint8_t>>& places, std::string* error);
  // Reads `into.size()` bytes from `offset` on; false when the file no longer holds them.
  bool ReadAt(size_t offset, std::span<uint8_t> into) const;
  // The file open here was written on the host since it was opened or last saved (its size
  // or time moved): what ReadAt gives may then be of another disk than before.
  bool ChangedSinceLoaded() const;

  // A file's bytes given as pieces that follow one another (a raw disk's tracks where they
  // lie in memory), so that saving a disk needs no copy of it.
  using Pieces = std::vector<std::span<const uint8_t>>;

  enum class Saved { kInPlace, kBeside };
  // Replaces the file with the pieces' bytes, keeping its mode, owner and group (where the
  // owner or group cannot be kept, kInPlace says so in *message). kBeside when the file had
  // changed on the host: the bytes went to a file beside it, named in *message. Nothing, and the reason in
  // *message, when nothing could be saved; a temporary file is never left behind.
  std::optional<Saved> Save(const Pieces& pieces, std::string* message);
  // What a save wrote: the file it made as it was then, a hash of its bytes, and their
  // SHA-256 when the saves are digested.
  struct SavedFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    size_t content_hash = 0;
    std::string sha256;
  };
  // From now on each save also makes the SHA-256 of its bytes, while the disk takes them,
  // so that a report need not read the file again for it.
  void DigestSaves() { digest_saves_ = true; }
  // The last save's, when there was one since DigestSaves.
  std::optional<SavedFile> last_save() const;
  // The file at `path` is the one saved and holds its bytes (read again and hashed, as the
  // check for a change on the host does).
  static bool StillHolds(const std::string& path, const SavedFile& saved);

  // Leaves the file as it is and saves `bytes` to NAME.trackdup-N`suffix` beside it, which
  // every later save then replaces. The new file's name in *message, or why it failed.
  bool SaveBeside(std::span<const uint8_t> bytes, const std::string& suffix, std::string* message);

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Identity& other) const;
  };
  static Identity IdentityOf(const struct stat& info);
  HostImageFile(std::string path, std::string target, int lock_fd, mode_t mode, bool writable);
  // The new file gets the owner and group the file had; where the host does not let us
  // give them, the first time it says so in *note.
  void KeepOwner(int fd, std::string* note);
  // The file at target_ is what was read or last saved: same file, time and bytes (a
  // rewrite within the file system's time granularity shows only in the bytes, which are
  // read again unless the file was settled when read and has the same change time).
  bool Unchanged(const struct stat& info) const;
  bool WriteReplacement(const std::string& destination, const Pieces& pieces, std::string* error);

  std::string path_;    // as the user named it
  std::string target_;  // where the bytes go: symlinks followed, or the file beside
  int lock_fd_ = -1;    // the open file that holds the lock
  std::optional<Identity> loaded_;  // of the file as opened or last saved; nothing: no file yet
  timespec loaded_changed_{};       // its change time then
  size_t content_hash_ = 0;
  // Its bytes were read when its last change was settled: one it has not had since shows
  // in its change time, so a file at the same change need not be read again.
  bool read_settled_ = false;
  bool digest_saves_ = false;
  std::string saved_sha256_;  // of the bytes of the last save since DigestSaves
  mode_t mode_ = 0;
  std::optional<std::pair<uid_t, gid_t>> owner_;  // of the file as opened; a new file has its maker's
  bool owner_noted_ = false;
  bool writable_ = false;
  bool settled_ = false;
};

}  // namespace pc
