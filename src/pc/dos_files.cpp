/*
 * Serves a DOS program's INT 21h file calls from host folders mounted as drives. Interrupt21 picks
 * the handler by AH. Create, Open and Delete read a name at DS:DX and resolve it to a host path;
 * Read, Write and Close find their file by the handle in BX. All of them share one table of open
 * files, and they report through the carry flag, with an error code in AX on failure.
 */
#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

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
  // Critical error 0 gives 150 + 0; drive not ready is 2 and general failure 12, hence 152 and
  // 162.
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kGeneralFailure = 162,
};

// Handles run from 5 to 24: slot i of the table is handle 5 + i.
constexpr int kHandleCount = 20;
constexpr uint16_t kFirstHandle = 5;  // 0..4 are the standard devices
constexpr size_t kMaxNameLength = 255;

// Only a to z change, whatever the locale; other bytes must match exactly in a name comparison.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// DOS knows one read-only attribute; on the host it is the absence of every write bit.
// Looking at the bits (not at access()) keeps root from writing a read-only file.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// ENOENT depends on the call, so the caller supplies its meaning: when creating, only a folder can
// be missing, while when opening or deleting it is the file.
uint16_t DosErrorOf(int host_errno, uint16_t when_missing) {
  switch (host_errno) {
    case ENOENT: return when_missing;
    case ENOTDIR:
    case ENAMETOOLONG: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EROFS: return kWriteProtected;
    default: return kGeneralFailure;
  }
}

// The entry of `folder` that DOS takes for `name`: the exact host name when there is one,
// else the first (in name order) that differs only in case.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as an entry. An exact
  // match also spares listing the folder.
  if (fs::exists(fs::symlink_status(folder + "/" + name, ec))) return name;
  std::optional<std::string> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // The smallest name wins because the host lists entries in no fixed order. For "readme.txt"
    // with "Readme.txt" and "README.TXT" present, the result is "README.TXT", as capitals sort
    // first.
    if (SameIgnoringCase(entry, name) && (!found || entry < *found)) found = entry;
  }
  return found;
}

// Adds up the file lengths in the whole tree, not the blocks they take on the host. Symbolic links
// are left out, and folders that may not be read are skipped.
uint64_t FolderBytes(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_regular_file(entry_ec) && !it->is_symlink(entry_ec)) total += it->file_size(entry_ec);
  }
  return total;
}

// read() may deliver less than asked for before the end of the file, so it is repeated until count
// bytes are in or it returns 0. A host error gives -1 even when earlier bytes arrived.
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

// A slot of the handle table, free while fd is negative. The two flags hold the access the program
// asked for, which can be more than the host descriptor allows: on a read-only mount a file opened
// for writing has can_write set over an O_RDONLY descriptor.
struct OpenFile {
  int fd = -1;
  const Mount* mount = nullptr;
  bool can_read = false;
  bool can_write = false;
};

// A DOS name resolved to a host path on its mount.
struct Resolved {
  // Zero means the name resolved, but the file may still be missing: then exists is false,
  // host_path is where it would be created and st holds nothing useful.
  uint16_t error = 0;
  const Mount* mount = nullptr;
  std::string host_path;
  bool exists = false;
  struct stat st {};
};

Resolved Failed(uint16_t error) {
  Resolved r;
  r.error = error;
  return r;
}

}  // namespace

struct DosFiles::Impl {
  Memory& memory;
  std::vector<Mount> mounts;
  char current_drive;
  OpenFile files[kHandleCount];

  // The pointer goes into the vector and is kept in open files, so mounts must not change while
  // files are open.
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
    struct stat root {};
    // Checked at each lookup, since the host folder can disappear during the run; the drive then
    // acts like one without a disk.
    if (stat(mount->host_folder.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) return Failed(kDriveNotReady);
    // A trailing separator leaves no file name, so even "C:\" fails here.
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) return Failed(kPathNotFound);

    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are skipped, so a leading backslash makes no difference: names start at the
    // drive's root with or without it. "\A\..\B.TXT" leaves the single part B.TXT.
    while (start <= name.size()) {
      size_t end = name.find_first_of("\\/", start);
      if (end == std::string_view::npos) end = name.size();
      std::string part(name.substr(start, end - start));
      start = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return Failed(kPathNotFound);  // never above the drive's root
        parts.pop_back();
        continue;
      }
      parts.push_back(std::move(part));
    }

    Resolved r;
    r.mount = mount;
    r.host_path = mount->host_folder;
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      std::optional<std::string> entry = FindEntry(r.host_path, parts[i]);
      // Only the last part may be missing; a missing folder on the way is path not found, even for
      // Create.
      if (!entry && !last) return Failed(kPathNotFound);
      if (!entry) {
        std::transform(parts[i].begin(), parts[i].end(), parts[i].begin(), UpperAscii);
        r.host_path += "/" + parts[i];
        return r;
      }
      r.host_path += "/" + *entry;
      struct stat st {};
      // stat follows links, so a link to a folder can be walked through. A dangling link as the
      // last part comes back as not existing, which Open and Delete report as file not found.
      if (stat(r.host_path.c_str(), &st) != 0) return last ? r : Failed(kPathNotFound);  // a dangling link
      if (!last && !S_ISDIR(st.st_mode)) return Failed(kPathNotFound);
      if (last) {
        r.exists = true;
        r.st = st;
      }
    }
    if (parts.empty()) {  // the root folder itself
      r.exists = true;
      r.st = root;
    }
    return r;
  }

  // Reads the zero-terminated name at DS:DX. The offset is cut to 16 bits, so a name that reaches
  // FFFFh goes on at offset 0 of the same segment. A name longer than 255 characters is refused,
  // which also bounds the loop when no zero byte follows.
  Resolved ResolveName(const Registers& regs) const {
    std::string name;
    for (uint16_t i = 0;; ++i) {
      char c = static_cast<char>(memory.Byte(Memory::Linear(regs.ds, static_cast<uint16_t>(regs.dx + i))));
      if (c == '\0') break;
      if (name.size() == kMaxNameLength) return Failed(kPathNotFound);
      name += c;
    }
    return Resolve(name);
  }

  // Null for the standard devices 0 to 4, for numbers past the table and for closed handles; the
  // callers turn it into invalid handle.
  OpenFile* FindFile(uint16_t handle) {
    if (handle < kFirstHandle || handle >= kFirstHandle + kHandleCount) return nullptr;
    OpenFile& f = files[handle - kFirstHandle];
    return f.fd >= 0 ? &f : nullptr;
  }

  // The lowest free slot, so a closed handle's number is the next to be given out if no lower one
  // is free.
  int FreeSlot() const {
    for (int i = 0; i < kHandleCount; ++i)
      if (files[i].fd < 0) return i;
    return -1;
  }

  // Handlers end through Succeed or Fail, which keep AX and carry in step; Close and Delete just
  // clear carry on success and leave AX alone.
  static void Succeed(Registers& regs, uint16_t ax) {
    regs.ax = ax;
    regs.set_carry(false);
  }
  static void Fail(Registers& regs, uint16_t error) {
    regs.ax = error;
    regs.set_carry(true);
  }

  void HandOut(Registers& regs, int slot, int fd, const Mount* mount, bool can_read, bool can_write) {
    files[slot] = OpenFile{fd, mount, can_read, can_write};
    Succeed(regs, static_cast<uint16_t>(kFirstHandle + slot));
  }

  // Creates the file or empties an existing one. All refusals come before open(), because O_TRUNC
  // destroys the old contents at once.
  void Create(Registers& regs) {
    Resolved r = ResolveName(regs);
    if (r.error != 0) return Fail(regs, r.error);
    if (r.exists && (S_ISDIR(r.st.st_mode) || IsReadOnly(r.st))) return Fail(regs, kAccessDenied);
    if (r.mount->read_only) return Fail(regs, kWriteProtected);
    // Looked up before the host file is touched: with a full table, nothing may be created or
    // emptied.
    int slot = FreeSlot();
    if (slot < 0) return Fail(regs, kTooManyOpenFiles);
    // The read-only attribute takes effect for later opens; this handle still writes.
    const mode_t mode = (regs.cl() & 0x01) ? 0444 : 0666;
    int fd = open(r.host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return Fail(regs, DosErrorOf(errno, kPathNotFound));
    HandOut(regs, slot, fd, r.mount, true, true);
  }

  // Access 0 reads, 1 writes and 2 does both; AL = 42h gives 2 once the sharing bits are masked
  // off.
  void Open(Registers& regs) {
    const uint8_t access = regs.al() & 0x07;  // the sharing bits have no meaning here
    if (access > 2) return Fail(regs, kInvalidAccessCode);
    const bool can_read = access != 1, can_write = access != 0;
    Resolved r = ResolveName(regs);
    if (r.error != 0) return Fail(regs, r.error);
    if (!r.exists) return Fail(regs, kFileNotFound);
    if (S_ISDIR(r.st.st_mode) || (can_write && IsReadOnly(r.st))) return Fail(regs, kAccessDenied);
    int slot = FreeSlot();
    if (slot < 0) return Fail(regs, kTooManyOpenFiles);
    // A write-protected disk opens for writing as on DOS; only a write is refused.
    const int flags = (can_write && !r.mount->read_only) ? (can_read ? O_RDWR : O_WRONLY) : O_RDONLY;
    int fd = open(r.host_path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return Fail(regs, DosErrorOf(errno, kFileNotFound));
    // Keeps can_write as requested even on a read-only mount, so that Write can answer write
    // protected instead of access denied.
    HandOut(regs, slot, fd, r.mount, can_read, can_write);
  }

  // Resetting the slot sets fd to -1, which frees the handle for the next Create or Open.
  void Close(Registers& regs) {
    OpenFile* f = FindFile(regs.bx);
    if (f == nullptr) return Fail(regs, kInvalidHandle);
    close(f->fd);
    *f = OpenFile{};
    regs.set_carry(false);
  }

  // Program memory is written only after the host read succeeded. At the end of the file AX is
  // less than CX, finally 0, with carry clear, which is how a DOS program recognises the end.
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
    // A mount without a size has no limit of its own; only the host disk can then fill up.
    if (!f.mount->size_kb) return count;
    struct stat st {};
    const off_t position = lseek(f.fd, 0, SEEK_CUR);
    if (fstat(f.fd, &st) != 0 || position < 0) return count;  // the write itself will fail
    const uint64_t limit = *f.mount->size_kb * 1024;
    const uint64_t used = FolderBytes(f.mount->host_folder);
    // A folder can already hold more than its limit; without the clamp the unsigned subtraction
    // would wrap to a huge room.
    const uint64_t room = limit > used ? limit - used : 0;
    const uint64_t end = static_cast<uint64_t>(position) + count;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Overwriting takes no space, only growth does. A 1000-byte file written at 900 with 300 bytes
    // grows by 200; with room for 50, 150 bytes are cut and 150 fit, ending at 1050.
    const uint64_t growth = end > size ? end - size : 0;
    // Far past the end, growth can exceed count, as the gap is included; the min keeps the result
    // from dropping below zero.
    return growth <= room ? count : count - static_cast<size_t>(std::min<uint64_t>(growth - room, count));
  }

  // Access is checked before write protection, so a handle opened for reading gets access denied
  // on either kind of mount.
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
    // A full drive is no error: the write is shortened first, and AX below CX with carry clear
    // tells the program.
    std::vector<uint8_t> buffer(BytesThatFit(*f, regs.cx));
    memory.Read(Memory::Linear(regs.ds, regs.dx), buffer.data(), buffer.size());
    ssize_t n = WriteFully(f->fd, buffer.data(), buffer.size());
    if (n < 0) return Fail(regs, kGeneralFailure);
    Succeed(regs, static_cast<uint16_t>(n));
  }

  // The read-only test is needed here because the host's unlink looks at the folder's permissions,
  // not at the file's.
  void Delete(Registers& regs) {
    Resolved r = ResolveName(regs);
    if (r.error != 0) return Fail(regs, r.error);
    if (!r.exists) return Fail(regs, kFileNotFound);
    if (S_ISDIR(r.st.st_mode) || IsReadOnly(r.st)) return Fail(regs, kAccessDenied);
    if (r.mount->read_only) return Fail(regs, kWriteProtected);
    if (unlink(r.host_path.c_str()) != 0) return Fail(regs, DosErrorOf(errno, kFileNotFound));
    regs.set_carry(false);
  }
};

// The empty braces give each slot its default fd of -1, so the table starts out free.
DosFiles::DosFiles(Memory& memory, std::vector<Mount> mounts, char current_drive)
    : impl_(new Impl{memory, std::move(mounts), UpperAscii(current_drive), {}}) {}

// Closes the host files the program left open.
DosFiles::~DosFiles() {
  for (OpenFile& f : impl_->files)
    if (f.fd >= 0) close(f.fd);
}

// False leaves the registers untouched and means the function is not one of these file calls.
bool DosFiles::Interrupt21(Registers& regs) {
  switch (regs.ah()) {
    case int21::kCreateFile: impl_->Create(regs); return true;
    case int21::kOpenFile: impl_->Open(regs); return true;
    case int21::kCloseFile: impl_->Close(regs); return true;
    case int21::kReadFile: impl_->Read(regs); return true;
    case int21::kWriteFile: impl_->Write(regs); return true;
    case int21::kDeleteFile: impl_->Delete(regs); return true;
    default: return false;
  }
}

// Also gives a path for a file that does not exist yet, as long as its folders do.
std::optional<std::string> DosFiles::HostPath(std::string_view dos_name) const {
  Resolved r = impl_->Resolve(dos_name);
  if (r.error != 0) return std::nullopt;
  return r.host_path;
}

// Parses one mount option: "c=/data,size=360,ro" gives drive C, 360 KB, read-only. On failure the
// result is empty and the reason goes to *error, which may be null.
std::optional<Mount> ParseMount(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Mount> {
    if (error != nullptr) *error = "--mount " + std::string(text) + ": " + why;
    return std::nullopt;
  };
  const char letter = text.empty() ? '\0' : UpperAscii(text[0]);
  if (text.size() < 2 || letter < 'A' || letter > 'Z' || text[1] != '=')
    return fail("expected L=DIR[,size=KB][,ro] with a drive letter A to Z");
  Mount mount;
  mount.letter = letter;
  std::string_view rest = text.substr(2);
  const size_t comma = rest.find(',');
  // The folder ends at the first comma, so its name cannot contain one. Without a comma, substr
  // takes the whole rest.
  const std::string folder(rest.substr(0, comma));
  if (folder.empty()) return fail("no folder given");
  for (std::string_view options = comma == std::string_view::npos ? "" : rest.substr(comma + 1); !options.empty();) {
    const size_t next = options.find(',');
    const std::string_view option = options.substr(0, next);
    // A comma at the very end is accepted, as nothing remains to parse; two in a row give an empty
    // option, which is refused as unknown.
    options = next == std::string_view::npos ? "" : options.substr(next + 1);
    constexpr std::string_view kSize = "size=";
    if (option == "ro") {
      mount.read_only = true;
    } else if (option.starts_with(kSize)) {
      const std::string_view digits = option.substr(kSize.size());
      uint64_t kb = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), kb);
      // from_chars stops at the first non-digit without an error, so the end test is what rejects
      // "360K"; ec catches a number too large for 64 bits.
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return fail("size must be a number of KB, not \"" + std::string(digits) + "\"");
      mount.size_kb = kb;
    } else {
      return fail("unknown option \"" + std::string(option) + "\" (size=KB or ro)");
    }
  }
  std::error_code ec;
  // Made absolute now, so a later change of the current folder does not move the drive.
  const fs::path absolute = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(absolute, ec)) return fail("\"" + folder + "\" is not an existing folder");
  mount.host_folder = absolute.string();
  return mount;
}

}  // namespace pc
