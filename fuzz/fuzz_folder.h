// A private folder for a fuzz target's files, made once and removed when the fuzzer exits;
// in memory where the host has it (every save flushes its file) unless TMPDIR names a place.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzFolder(const char* prefix) {
  static std::string made;
  if (!made.empty()) return made;
  std::error_code ignored;
  const char* tmpdir = std::getenv("TMPDIR");
  std::filesystem::path folder = "/dev/shm";
  if (tmpdir && *tmpdir)
    folder = tmpdir;
  else if (!std::filesystem::is_directory(folder, ignored))
    folder = std::filesystem::temp_directory_path();
  made = (folder / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(made.data()) == nullptr) abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return made;
}
