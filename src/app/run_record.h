// What a report tells of the run around its disk requests: the program and its version, when
// the run started and ended, its command line, and each disk file's size and SHA-256 before
// and after it. One record a process, begun when the command starts.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "pc/disk/host_image_file.h"
#include "pc/emulated_pc.h"

namespace app {

struct FileFacts {
  uint64_t size = 0;
  std::string sha256;
  // Which file, at which change, and whether that change was two seconds old when it was
  // hashed: a later change then shows in the change time, which no one can set back.
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{}, modified{};
  bool settled = false;
};

// Of a regular file; nothing for one that is not there, a device, or one that cannot be read.
std::optional<FileFacts> FactsOfFile(const std::string& path);
// Of a disk's file as NoteDisksBefore found it; nothing when it was not there or not noted.
std::optional<FileFacts> FactsBefore(const std::string& path);
// Of a disk's file after the run: those from before when it is the same settled file
// at the same change, the digest of its last save when it still holds what was saved,
// else hashed again.
std::optional<FileFacts> FactsAfter(const std::string& path, const std::optional<pc::HostImageFile::SavedFile>& saved);

// The time now, in UTC, as ISO 8601: "2026-12-24T21:05:09Z".
std::string UtcNow();

struct RunRecord {
  std::string program, version, started;
  std::vector<std::string> command_line;
};

// Begins the process's record: the command line as given, the time now.
void BeginRunRecord(int argc, char** argv, const std::string& program, const std::string& version);
const RunRecord& TheRunRecord();
// What a report needs before the run: the files of the disks lined up in the drives and of
// those the script puts in, as they are before the run touches them, and a PC told to keep
// every disk request (`options` is what it will be made from). The files are opened now
// and hashed while the PC runs: it saves a disk by renaming a new file over the old one,
// which leaves the file held open as it was.
void NoteDisksBefore(pc::PcOptions& options);

}  // namespace app
