/*
 * Keeps the process's run record and takes the size and SHA-256 of disk files on both sides of a
 * run. NoteDisksBefore opens each disk file and leaves its hash to a background task, held by path
 * in one map. FactsBefore looks a path up there, and FactsAfter reads a file again only when
 * neither its last save nor those earlier facts still describe it.
 */
#include "app/run_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>

#include "pc/host/background.h"
#include "pc/host/sha256.h"
#include "pc/disk/disk_argument.h"

namespace app {

namespace {

RunRecord& Record() {
  static RunRecord record;
  return record;
}

// Hashed in the background; by a disk's path.
std::map<std::string, pc::InBackground<std::optional<FileFacts>>>& Before() {
  static std::map<std::string, pc::InBackground<std::optional<FileFacts>>> before;
  return before;
}

// Opened for reading when it is a regular file: a device or a pipe could make an open wait.
int OpenRegular(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  // The path may have become a pipe since the stat: O_NONBLOCK keeps the open from waiting, and
  // FactsOfOpenFile checks the type again on the descriptor.
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Of the file open at `fd`, which this closes.
std::optional<FileFacts> FactsOfOpenFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  // The times are taken before the first read, so a change made during hashing differs from them
  // later. The size starts at 0 and counts the bytes hashed, so it belongs to the digest.
  FileFacts facts{0, "", info.st_dev, info.st_ino, info.st_ctim, info.st_mtim};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Counted in whole seconds: a change in second 100 is settled from second 102 on.
  facts.settled = now.tv_sec - info.st_ctim.tv_sec >= 2;
  pc::Sha256 hash;
  std::vector<uint8_t> block(1 << 16);
  ssize_t got = 0;
  // A read broken off by a signal is tried again; the loop ends with 0 at the file's end or below
  // 0 on an error, which gives no facts.
  while ((got = read(fd, block.data(), block.size())) > 0 || (got < 0 && errno == EINTR)) {
    if (got < 0) continue;
    hash.Add(std::span(block.data(), static_cast<size_t>(got)));
    facts.size += static_cast<uint64_t>(got);
  }
  close(fd);
  if (got < 0) return std::nullopt;
  facts.sha256 = hash.HexDigest();
  return facts;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::optional<FileFacts> FactsOfFile(const std::string& path) {
  const int fd = OpenRegular(path);
  if (fd < 0) return std::nullopt;
  return FactsOfOpenFile(fd);
}

std::optional<FileFacts> FactsBefore(const std::string& path) {
  const auto before = Before().find(path);
  return before == Before().end() ? std::nullopt : before->second.get();
}

std::optional<FileFacts> FactsAfter(const std::string& path, const std::optional<pc::HostImageFile::SavedFile>& saved) {
  if (saved && pc::HostImageFile::StillHolds(path, *saved))
    return FileFacts{static_cast<uint64_t>(saved->size), saved->sha256, saved->device, saved->inode, {}, saved->modified};
  const std::optional<FileFacts> known = FactsBefore(path);
  struct stat info {};
  // One difference is enough to hash again; a new file renamed over the old one already shows by
  // its inode.
  if (known && known->settled && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_dev == known->device && info.st_ino == known->inode &&
      static_cast<uint64_t>(info.st_size) == known->size && SameTime(info.st_ctim, known->changed) &&
      SameTime(info.st_mtim, known->modified))
    return known;
  return FactsOfFile(path);
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // With a four-digit year this is 20 characters and the closing zero.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void BeginRunRecord(int argc, char** argv, const std::string& program, const std::string& version) {
  Record() = RunRecord{program, version, UtcNow(), std::vector<std::string>(argv, argv + argc)};
}

const RunRecord& TheRunRecord() { return Record(); }

void NoteDisksBefore(pc::PcOptions& options) {
  options.keep_disk_requests = true;
  std::vector<std::string> paths;
  for (const auto* line : {&options.drive_a, &options.drive_b})
    for (const pc::DiskSpec& disk : *line) paths.push_back(disk.path);
  // And those a script puts in later, as they are now.
  if (options.script) {
    for (const pc::ScriptStep& step : *options.script) {
      std::string ignored;
      if (step.kind != pc::ScriptStep::Kind::kDisk || step.text.empty()) continue;
      if (std::optional<pc::DiskSpec> disk = pc::ParseDiskSpec(step.text, &ignored)) paths.push_back(disk->path);
    }
  }
  for (const std::string& path : paths) {
    // A disk named twice is opened and hashed once, and its first facts stay.
    if (Before().count(path)) continue;
    const int fd = OpenRegular(path);
    using Facts = pc::InBackground<std::optional<FileFacts>>;
    // The task owns the descriptor, which FactsOfOpenFile closes; a file that could not be opened
    // gets its empty result at once.
    Before().emplace(path, fd < 0 ? Facts::Ready(std::nullopt) : Facts::Start([fd] { return FactsOfOpenFile(fd); }));
  }
}

}  // namespace app
