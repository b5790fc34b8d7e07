/*
 * Both entry points share one route: a single text is passed on as one piece. The caller's
 * producer runs once the descriptor is open, pushing pieces through a callback that writes to it.
 * For a regular or new file, the rename comes only after mode, writes, fsync and close have all
 * succeeded.
 */
#include "pc/host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/host/host_file.h"

namespace pc {

namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool Fail(std::string* why, const std::string& what) {
  *why = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool WriteOutputFile(const std::string& path, std::string_view text, std::string* why) {
  return WriteOutputFileInPieces(path, [&](const PutPiece& put) { return put(text); }, why);
}

bool WriteOutputFileInPieces(const std::string& path, const std::function<bool(const PutPiece&)>& pieces,
                             std::string* why) {
  int fd = -1;
  // Captures fd by reference because it is opened only later, in either branch.
  const PutPiece put = [&fd](std::string_view piece) { return WriteAll(fd, Bytes(piece)); };
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Fail(why, "cannot open " + path);
    bool written = pieces(put);
    if (!written) Fail(why, "cannot write " + path);
    // close stands first so that it runs even after a failed write.
    return close(fd) == 0 && written;
  }
  const std::string destination = Target(path);  // a link stays a link; its file gets the text
  // Same folder, hence same file system, as rename requires.
  std::string temporary = destination + ".writing-XXXXXX";
  fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail(why, "cannot make a temporary file beside " + destination);
  // mkostemp creates the file as 0600; the mask drops the type bits, so 0100644 gives 0644.
  const mode_t mode = exists ? info.st_mode & 07777 : NewFileMode();
  bool written = fchmod(fd, mode) == 0 && pieces(put) && fsync(fd) == 0;
  if (close(fd) != 0) written = false;
  if (!written || rename(temporary.c_str(), destination.c_str()) != 0) {
    Fail(why, "cannot write " + destination);
    unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(destination);  // the rename is on the disk only once the folder is
  return true;
}

}  // namespace pc
