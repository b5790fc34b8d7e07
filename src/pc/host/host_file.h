// Steps on host files that the disk images and the run's output files share, so both are
// written whole and replaced atomically the same way.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace pc {

// Writes every byte of the pieces in order, in as few calls as the host takes (one writev
// for up to IOV_MAX pieces), through short writes and interrupted calls; false on an error.
bool WriteAll(int fd, std::span<const std::span<const uint8_t>> pieces);
bool WriteAll(int fd, std::span<const uint8_t> bytes);
// The file the path names, symlinks followed, or the path itself when it names nothing yet.
std::string Target(const std::string& path);
// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode();
// Puts a rename in the folder of `path` on the disk (the folder's fsync).
void SyncFolderOf(const std::string& path);

}  // namespace pc
