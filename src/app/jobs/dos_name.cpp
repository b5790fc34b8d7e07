#include "app/jobs/dos_name.h"

#include <filesystem>

namespace app::jobs {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMostNameBytes = 252;  // with "E:\" within the copier's 255

}  // namespace

std::string FolderOf(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  // A current folder that was removed has no absolute name; the relative one then fails
  // where it is used, as any missing folder does.
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  return (ec ? folder : absolute).lexically_normal().string();
}

std::optional<std::string> DosNameOf(const std::string& path, char letter, std::string* error) {
  const std::string shown = "\"" + path + "\"";
  std::string name = fs::path(path).filename().string();
  if (name.empty() || name == "." || name == "..") {
    *error = shown + ": not a file name";
    return std::nullopt;
  }
  if (name.size() > kMostNameBytes) {
    *error = shown + ": the name is too long for DOS";
    return std::nullopt;
  }
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\') {
      *error = shown + ": DOS cannot name this file";
      return std::nullopt;
    }
  }
  std::error_code ignored;
  if (!fs::is_directory(FolderOf(path), ignored)) {
    *error = shown + ": the folder does not exist";
    return std::nullopt;
  }
  for (const std::string& other : pc::EntriesDosTakesFor(FolderOf(path), name)) {
    if (other != name) {
      *error = shown + ": the folder also holds \"" + other + "\", which DOS cannot tell apart";
      return std::nullopt;
    }
  }
  return std::string(1, letter) + ":\\" + name;
}

}  // namespace app::jobs
