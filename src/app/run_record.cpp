#include "app/run_record.h"

#include <sys/stat.h>

#include <ctime>
#include <fstream>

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
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Sha256 hash;
  FileFacts facts;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    const auto got = static_cast<size_t>(in.gcount());
    hash.Add(std::span(reinterpret_cast<const uint8_t*>(block), got));
    facts.size += got;
  }
  if (in.bad()) return std::nullopt;
  facts.sha256 = hash.HexDigest();
  return facts;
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
  for (const auto* line : {&options.drive_a, &options.drive_b})
    for (const pc::DiskSpec& disk : *line) Record().before[disk.path] = FactsOfFile(disk.path);
  // And those a script puts in later, as they are now.
  if (!options.script) return;
  for (const pc::ScriptStep& step : *options.script) {
    std::string ignored;
    if (step.kind != pc::ScriptStep::Kind::kDisk || step.text.empty()) continue;
    if (std::optional<pc::DiskSpec> disk = pc::ParseDiskSpec(step.text, &ignored))
      Record().before.try_emplace(disk->path, FactsOfFile(disk->path));
  }
}

}  // namespace app
