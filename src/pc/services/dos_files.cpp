#include "pc/services/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2
#include <ctime>
#include <random>
#include <utility>

#include "pc/core/interrupt_numbers.h"
#include "pc/host/host_lock.h"
#include "pc/services/dos_space.h"

namespace pc {

namespace {

constexpr int kHandleCount = 20;
constexpr uint16_t kFirstHandle = 5;  // 0..4 are the standard devices
constexpr size_t kUniqueNameLength = 8;
constexpr int kUniqueNameAttempts = 100;

// DOS knows one read-only attribute; on the host it is the absence of every write bit.
// Looking at the bits (not at access()) keeps root from writing a read-only file.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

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
  bool written = false;      // created, cut or written through this handle
  std::string folder;        // of a writer on the user's folders: synced with the file
};

// A file this PC created: its lock stays with the PC (on a descriptor of its own) until the
// PC deletes or renames it, or the run ends, so that no other process takes it over. One
// that was not there before is the run's working file: where it still has the name it was
// made with when the run ends, it goes with the run.
struct OwnedFile {
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  const Mount* mount = nullptr;
  UniqueFd folder;    // of a file made new, with its entry
  std::string entry;
};

// A file the program deleted, still on the host: DOS replaces a file by deleting it and
// renaming a new one onto its name, and the host sees that as one rename that replaces it.
// Anything else the program does first deletes it for real.
struct PendingDelete {
  const Mount* mount = nullptr;
  UniqueFd folder;
  std::string entry;
  struct stat st {};
};

bool Same(const struct stat& st, dev_t device, ino_t inode) { return st.st_dev == device && st.st_ino == inode; }

// The file's bytes, and its entry, on the disk.
bool Sync(int fd, const std::string& folder) {
  if (fsync(fd) != 0) return false;
  UniqueFd open_folder(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return open_folder && fsync(open_folder.get()) == 0;
}

// Gives the new file the replaced one's mode, and its owner and group where the host lets us.
void TakeOverOwnership(int fd, const struct stat& old) {
  fchmod(fd, old.st_mode & 07777);
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Ours then, as any new file of this user's.
  }
}

}  // namespace

struct DosFiles::Impl {
  Memory& memory;
  DosNames names;
  OpenFile files[kHandleCount];
  std::vector<OwnedFile> owned;
  std::optional<PendingDelete> pending;
  DosSpace space;
  // The names 5Ah makes up: eight hex digits, as DOS's, from a sequence of this run's.
  std::minstd_rand unique_names{static_cast<std::minstd_rand::result_type>(getpid()) ^
                                static_cast<std::minstd_rand::result_type>(time(nullptr))};

  // The zero-terminated name at segment:offset (DS:DX for most functions).
  Resolved ResolveName(uint16_t segment, uint16_t offset) const {
    std::string name;
    for (uint16_t i = 0;; ++i) {
      char c = static_cast<char>(memory.Byte(Memory::Linear(segment, static_cast<uint16_t>(offset + i))));
      if (c == '\0') break;
      if (name.size() == kMaxDosNameLength) return Resolved::Failed(kPathNotFound);
      name += c;
    }
    return names.Resolve(name);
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

  void HandOut(Registers& regs, int slot, OpenFile file, const Resolved& r, bool can_read, bool can_write) {
    file.mount = r.mount;
    file.can_read = can_read;
    file.can_write = can_write;
    if (file.host_writer && !r.mount->scratch) file.folder = r.host_path.substr(0, r.host_path.rfind('/'));
    files[slot] = file;
    Succeed(regs, static_cast<uint16_t>(kFirstHandle + slot));
  }

  bool Owned(dev_t device, ino_t inode) const {
    return std::any_of(owned.begin(), owned.end(),
                       [&](const OwnedFile& o) { return o.device == device && o.inode == inode; });
  }
  void Release(dev_t device, ino_t inode) {
    std::erase_if(owned, [&](const OwnedFile& o) { return o.device == device && o.inode == inode; });
  }
  // An open handle of this PC writes the file.
  bool WrittenHere(dev_t device, ino_t inode) const {
    for (const OpenFile& f : files)
      if (f.fd >= 0 && f.host_writer && f.device == device && f.inode == inode) return true;
    return false;
  }
  const OpenFile* LockHolder(const OpenFile& file) const {
    for (const OpenFile& f : files)
      if (f.fd >= 0 && f.holds_lock && f.device == file.device && f.inode == file.inode) return &f;
    return nullptr;
  }

  // Opens the resolved entry without following a link that took its place, as a regular
  // file only (a pipe or a device would hang or misbehave). A writer takes the file's lock
  // unless this PC holds it already: the handles of one DOS program share the file, another
  // process gets a sharing violation.
  bool OpenEntry(const Resolved& r, int flags, mode_t mode, uint16_t when_missing, OpenFile& file,
                 uint16_t& error) const {
    // Another process may rename the file away between the open and the lock (its new file
    // into place): the lock is then on a file of another name, and the name is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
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
      file.holds_lock = file.host_writer && LockHolder(file) == nullptr && !Owned(st.st_dev, st.st_ino);
      if (file.holds_lock && !LockForWriting(fd.get())) {
        error = kSharingViolation;
        return false;
      }
      struct stat named {};
      if (file.holds_lock && (fstatat(r.folder.get(), r.entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                              !Same(named, st.st_dev, st.st_ino)))
        continue;
      file.fd = fd.release();
      return true;
    }
    error = kSharingViolation;
    return false;
  }

  // The files this run made and neither deleted nor renamed into place: its temp file, a
  // file written beside another and never put in its place. None outlives the run.
  void RemoveWorkingFiles() {
    for (const OwnedFile& o : owned) {
      struct stat st {};
      if (o.folder && fstatat(o.folder.get(), o.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          Same(st, o.device, o.inode))
        unlinkat(o.folder.get(), o.entry.c_str(), 0);
    }
    owned.clear();
  }

  // The private drive needs no sync.
  static void SyncFolder(const Resolved& r) {
    if (!r.mount->scratch) fsync(r.folder.get());
  }

  // The deleted file goes for real, unless it is no longer the file that was deleted.
  void FinishPendingDelete() {
    if (!pending) return;
    struct stat st {};
    if (fstatat(pending->folder.get(), pending->entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        Same(st, pending->st.st_dev, pending->st.st_ino) &&
        unlinkat(pending->folder.get(), pending->entry.c_str(), 0) == 0)
      space.Removed(*pending->mount, pending->st);
    Release(pending->st.st_dev, pending->st.st_ino);
    pending.reset();
  }
  // A delete can be the first half of a replacement only when the program has a new file
  // of its own on the drive, made and closed, to rename onto the name. A file it made
  // itself is its scratch, and goes at once; one it found there is the user's, and stays
  // until the new one takes its name.
  bool MayBeReplaced(const Resolved& r) const {
    if (Owned(r.st.st_dev, r.st.st_ino)) return false;
    return std::any_of(owned.begin(), owned.end(), [&](const OwnedFile& o) {
      return o.mount == r.mount && !WrittenHere(o.device, o.inode);
    });
  }
  bool IsPending(const Resolved& r) const {
    return pending && r.exists && Same(r.st, pending->st.st_dev, pending->st.st_ino) && r.entry == pending->entry;
  }

  // 3Ch makes the file or cuts the one there; 5Bh (`only_new`) fails with 80 when one is there.
  void Create(Registers& regs, bool only_new) {
    Resolved r = ResolveName(regs);
    if (r.error != 0) return Fail(regs, r.error);
    CreateResolved(regs, r, only_new);
  }

  void CreateResolved(Registers& regs, const Resolved& r, bool only_new) {
    if (only_new && r.exists) return Fail(regs, kFileExists);
    if (r.exists && (!S_ISREG(r.st.st_mode) || IsReadOnly(r.st))) return Fail(regs, kAccessDenied);
    if (r.mount->read_only) return Fail(regs, kWriteProtected);
    int slot = FreeSlot();
    if (slot < 0) return Fail(regs, kTooManyOpenFiles);
    // The read-only attribute takes effect for later opens; this handle still writes.
    const mode_t mode = (regs.cl() & 0x01) ? 0444 : 0666;
    uint16_t error = 0;
    OpenFile file;
    // Made new only where the host says no file was there: one may have come since the look-up.
    bool made = false;
    if (!r.exists) {
      made = OpenEntry(r, O_RDWR | O_CREAT | O_EXCL, mode, kPathNotFound, file, error);
      if (!made && (only_new || error != kFileExists)) return Fail(regs, error);
    }
    if (!made && !OpenEntry(r, O_RDWR | O_CREAT, mode, kPathNotFound, file, error)) return Fail(regs, error);
    // Cut only once the lock is held: another process's file is never emptied. An empty file
    // is not cut at all, which would have the host write it out when it is closed.
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || (st.st_size != 0 && ftruncate(file.fd, 0) != 0)) {
      close(file.fd);
      return Fail(regs, kGeneralFailure);
    }
    space.Resized(*r.mount, static_cast<uint64_t>(st.st_size), 0);
    if (file.holds_lock) {  // the PC keeps the lock of the file it made, beyond this handle
      owned.push_back({UniqueFd(fcntl(file.fd, F_DUPFD_CLOEXEC, 0)), file.device, file.inode, r.mount,
                       UniqueFd(made ? fcntl(r.folder.get(), F_DUPFD_CLOEXEC, 0) : -1), made ? r.entry : ""});
      file.holds_lock = !owned.back().fd;
    }
    file.written = true;
    HandOut(regs, slot, file, r, true, true);
  }

  // 5Ah: DS:DX a folder ending in a backslash (or a drive, or nothing: the current
  // folder), with room after it for the name this makes up and adds to it, zero-terminated.
  void CreateUnique(Registers& regs) {
    std::string folder;
    for (uint16_t i = 0;; ++i) {
      char c = static_cast<char>(memory.Byte(Memory::Linear(regs.ds, static_cast<uint16_t>(regs.dx + i))));
      if (c == '\0') break;
      if (folder.size() + kUniqueNameLength == kMaxDosNameLength) return Fail(regs, kPathNotFound);
      folder += c;
    }
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
      char name[kUniqueNameLength + 1];
      snprintf(name, sizeof name, "%08X", static_cast<unsigned>(unique_names()));
      Resolved r = names.Resolve(folder + name);
      if (r.error != 0) return Fail(regs, r.error);
      CreateResolved(regs, r, true);
      if (!regs.carry() || regs.ax != kFileExists) {
        if (!regs.carry()) memory.Write(Memory::Linear(regs.ds, static_cast<uint16_t>(regs.dx + folder.size())),
                                        reinterpret_cast<const uint8_t*>(name), sizeof name);
        return;
      }
    }
    Fail(regs, kAccessDenied);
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
    HandOut(regs, slot, file, r, can_read, can_write);
  }

  // A file written on the user's folders is on the disk before the program hears it closed.
  void Close(Registers& regs) {
    OpenFile* f = FindFile(regs.bx);
    if (f == nullptr) return Fail(regs, kInvalidHandle);
    const OpenFile closed = *f;
    const bool synced = !closed.written || closed.folder.empty() || Sync(closed.fd, closed.folder);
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
    if (!synced) return Fail(regs, kGeneralFailure);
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

  void Write(Registers& regs) {
    OpenFile* f = FindFile(regs.bx);
    if (f == nullptr) return Fail(regs, kInvalidHandle);
    if (!f->can_write) return Fail(regs, kAccessDenied);
    if (f->mount->read_only) return Fail(regs, kWriteProtected);
    struct stat st {};
    const off_t position = lseek(f->fd, 0, SEEK_CUR);
    if (position < 0 || fstat(f->fd, &st) != 0) return Fail(regs, kGeneralFailure);
    const uint64_t at = static_cast<uint64_t>(position), size = static_cast<uint64_t>(st.st_size);
    f->written = true;
    if (regs.cx == 0) {  // DOS cuts the file at the current position
      if (ftruncate(f->fd, position) != 0) return Fail(regs, kGeneralFailure);
      space.Resized(*f->mount, size, at);
      return Succeed(regs, 0);
    }
    std::vector<uint8_t> buffer(space.Fitting(*f->mount, at, size, regs.cx));
    memory.Read(Memory::Linear(regs.ds, regs.dx), buffer.data(), buffer.size());
    ssize_t n = WriteFully(f->fd, buffer.data(), buffer.size());
    if (n < 0) return Fail(regs, kGeneralFailure);
    space.Resized(*f->mount, size, std::max(size, at + static_cast<uint64_t>(n)));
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
    if (WrittenHere(probe.device, probe.inode)) return Fail(regs, kSharingViolation);
    if (MayBeReplaced(r)) {
      pending = PendingDelete{r.mount, std::move(r.folder), r.entry, r.st};
    } else if (unlinkat(r.folder.get(), r.entry.c_str(), 0) == 0) {
      space.Removed(*r.mount, r.st);
      Release(r.st.st_dev, r.st.st_ino);
    } else {
      return Fail(regs, DosErrorOf(errno, kFileNotFound));
    }
    regs.set_carry(false);
  }

  // The checks of a rename from `from` to `to`: zero, or the DOS error.
  uint16_t RenameRefusal(const Resolved& from, const Resolved& to, bool replacing) const {
    if (from.error != 0) return from.error;
    if (!from.exists) return kFileNotFound;
    if (!S_ISREG(from.st.st_mode)) return kAccessDenied;
    if (to.error != 0) return to.error;
    if (to.mount != from.mount) return kNotSameDevice;
    if ((to.exists && !replacing) || to.entry.empty()) return kAccessDenied;
    if (from.mount->read_only) return kWriteProtected;
    return 0;
  }

  // DS:DX names the file, ES:DI its new name on the same drive, which must not exist yet
  // (or be the file just deleted, which the new one then replaces on the host in one step).
  void Rename(Registers& regs) {
    // Where the new name cannot even be looked up, the deleted file stays: it may be the one
    // the rename was to replace.
    const Resolved target = ResolveName(regs.es, regs.di);
    const bool replacing = IsPending(target);
    if (!replacing && target.error == 0) FinishPendingDelete();
    Resolved from = ResolveName(regs);
    if (IsPending(from)) {  // the deleted file itself
      FinishPendingDelete();
      return Fail(regs, kFileNotFound);
    }
    Resolved to = ResolveName(regs.es, regs.di);
    if (uint16_t refusal = RenameRefusal(from, to, replacing)) {
      pending.reset();  // a replacement that fails leaves the old file as it was
      return Fail(regs, refusal);
    }
    // A file that a writer holds open keeps its name: a program that closed its new file
    // and renames it into place must not take over the half-written file of another.
    UniqueFd probe(openat(from.folder.get(), from.entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    uint16_t refusal = !probe ? DosErrorOf(errno, kFileNotFound) : 0;
    if (probe && (WrittenHere(from.st.st_dev, from.st.st_ino) ||
                  (!Owned(from.st.st_dev, from.st.st_ino) && LockedByAnotherWriter(probe.get()))))
      refusal = kSharingViolation;
    if (refusal == 0 && replacing) TakeOverOwnership(probe.get(), pending->st);
    if (refusal == 0 && !MoveEntry(from, to, replacing))
      refusal = errno == EEXIST ? uint16_t{kAccessDenied} : DosErrorOf(errno, kFileNotFound);
    if (refusal != 0) {
      pending.reset();
      return Fail(regs, refusal);
    }
    if (replacing) {
      space.Removed(*to.mount, pending->st);
      Release(pending->st.st_dev, pending->st.st_ino);
      pending.reset();
    }
    Release(from.st.st_dev, from.st.st_ino);  // in its place, the file is the program's no longer
    SyncFolder(to);
    if (!SameFolder(from, to)) SyncFolder(from);
    regs.set_carry(false);
  }

  // Never over a file that another process made in the meantime (where the host file system
  // can promise that); over the deleted one when replacing it.
  static bool MoveEntry(const Resolved& from, const Resolved& to, bool replacing) {
    if (replacing) return renameat(from.folder.get(), from.entry.c_str(), to.folder.get(), to.entry.c_str()) == 0;
    int renamed = renameat2(from.folder.get(), from.entry.c_str(), to.folder.get(), to.entry.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL)
      renamed = renameat(from.folder.get(), from.entry.c_str(), to.folder.get(), to.entry.c_str());
    return renamed == 0;
  }
  static bool SameFolder(const Resolved& a, const Resolved& b) {
    struct stat sa {}, sb {};
    return fstat(a.folder.get(), &sa) == 0 && fstat(b.folder.get(), &sb) == 0 && Same(sa, sb.st_dev, sb.st_ino);
  }

  // DS:SI names a file; ES:DI receives the drive, the path from its root and the name, in
  // upper case with backslashes, as DOS would name it wherever it was asked from.
  void TrueName(Registers& regs) {
    Resolved r = ResolveName(regs.ds, regs.si);
    if (r.error != 0) return Fail(regs, r.error);
    std::string name = std::string(1, r.mount->letter) + ":" + r.host_path.substr(r.mount->host_folder.size());
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.size() == 2) name += '\\';
    std::transform(name.begin(), name.end(), name.begin(), DosUpper);
    if (name.size() > kMaxDosNameLength) return Fail(regs, kPathNotFound);
    name += '\0';
    memory.Write(Memory::Linear(regs.es, regs.di), reinterpret_cast<const uint8_t*>(name.data()), name.size());
    regs.set_carry(false);
  }
};

DosFiles::DosFiles(Memory& memory, std::vector<Mount> mounts, char current_drive)
    : impl_(new Impl{memory, DosNames(std::move(mounts), current_drive), {}, {}, {}, {}}) {}

DosFiles::~DosFiles() {
  for (OpenFile& f : impl_->files) {
    if (f.fd < 0) continue;
    if (f.written && !f.folder.empty()) Sync(f.fd, f.folder);
    close(f.fd);
  }
  impl_->FinishPendingDelete();
  impl_->RemoveWorkingFiles();
}

void DosFiles::Settle() { impl_->FinishPendingDelete(); }

bool DosFiles::Interrupt21(Registers& regs) {
  // A delete waits only for a rename onto the deleted name, the call that completes a replacement.
  if (regs.ah() != int21::kRenameFile) Settle();
  switch (regs.ah()) {
    case int21::kCreateFile: impl_->Create(regs, false); return true;
    case int21::kCreateNewFile: impl_->Create(regs, true); return true;
    case int21::kCreateUniqueFile: impl_->CreateUnique(regs); return true;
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
  Resolved r = impl_->names.Resolve(dos_name);
  if (r.error != 0) return std::nullopt;
  return r.host_path;
}

}  // namespace pc
