#include "pc/services/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "pc/core/interrupt_numbers.h"
#include "pc/host/host_lock.h"

namespace pc {
namespace fs = std::filesystem;

namespace {

constexpr int kHandleCount = 20;
constexpr uint16_t kFirstHandle = 5;  // 0..4 are the standard devices

// DOS knows one read-only attribute; on the host it is the absence of every write bit.
// Looking at the bits (not at access()) keeps root from writing a read-only file.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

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

}  // namespace

struct DosFiles::Impl {
  Memory& memory;
  DosNames names;
  OpenFile files[kHandleCount];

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
    std::transform(name.begin(), name.end(), name.begin(), DosUpper);
    if (name.size() > kMaxDosNameLength) return Fail(regs, kPathNotFound);
    name += '\0';
    memory.Write(Memory::Linear(regs.es, regs.di), reinterpret_cast<const uint8_t*>(name.data()), name.size());
    regs.set_carry(false);
  }
};

DosFiles::DosFiles(Memory& memory, std::vector<Mount> mounts, char current_drive)
    : impl_(new Impl{memory, DosNames(std::move(mounts), current_drive), {}}) {}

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
  Resolved r = impl_->names.Resolve(dos_name);
  if (r.error != 0) return std::nullopt;
  return r.host_path;
}

}  // namespace pc
