#include "app/run_record.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <future>

#include "app/sha256.h"
#include "pc/disk/disk_argument.h"

namespace app {

namespace {

RunRecord& Record() {
  static RunRecord record;
  return record;
}

}  // namespace

std::optional<FileFacts> FactsOfFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  FileFacts facts{0, "", info.st_dev, info.st_ino, info.st_ctim, info.st_mtim};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  facts.settled = now.tv_sec - info.st_ctim.tv_sec >= 2;
  Sha256 hash;
  std::vector<uint8_t> block(1 << 18);
  ssize_t got = 0;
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

std::map<std::string, std::optional<FileFacts>> FactsOfFiles(const std::vector<std::string>& paths) {
  std::map<std::string, std::future<std::optional<FileFacts>>> hashing;
  for (const std::string& path : paths)
    if (!hashing.count(path)) hashing.emplace(path, std::async(std::launch::async, FactsOfFile, path));
  std::map<std::string, std::optional<FileFacts>> facts;
  for (auto& [path, hashed] : hashing) facts.emplace(path, hashed.get());
  return facts;
}

std::optional<FileFacts> FactsAfter(const std::string& path) {
  const auto before = Record().before.find(path);
  struct stat info {};
  if (before != Record().before.end() && before->second && before->second->settled && stat(path.c_str(), &info) == 0) {
    const FileFacts& known = *before->second;
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    if (S_ISREG(info.st_mode) && info.st_dev == known.device && info.st_ino == known.inode &&
        static_cast<uint64_t>(info.st_size) == known.size && same(info.st_ctim, known.changed) &&
        same(info.st_mtim, known.modified))
      return known;
  }
  return FactsOfFile(path);
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void BeginRunRecord(int argc, char** argv, const std::string& program, const std::string& version) {
  RunRecord& record = Record();
  record = RunRecord{program, version, UtcNow(), std::vector<std::string>(argv, argv + argc), {}};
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
  for (auto& [path, facts] : FactsOfFiles(paths)) Record().before[path] = std::move(facts);
}

}  // namespace app
