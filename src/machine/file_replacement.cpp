#include "machine/file_replacement.h"

#include <string>
#include <string_view>

#include "machine/dos_bios.h"

namespace {

constexpr uint16_t kFileNotFound = 2;

// True when nothing is in the way of a new file of that name: none there, or one this
// program may open for writing (and so may delete).
bool MayReplace(const PathString& name) {
  const uint16_t result = FileOpen(name);
  if (GetLastStatus() != 0) return result == kFileNotFound;
  FileClose(result);
  return true;
}

// The folder a file is in, as DOS's "create unique file" takes it: ending in a backslash.
PathString FolderOf(const PathString& name) {
  const std::string_view text = name.view();
  const size_t folder_end = text.find_last_of("\\/:");
  if (folder_end == std::string_view::npos) return ".\\";
  std::string folder(text.substr(0, folder_end + 1));
  if (text[folder_end] == ':') folder += ".\\";  // the drive's current folder
  return PathString(folder);
}

}  // namespace

bool BeginReplacement(const PathString& name, FileReplacement& replacement) {
  replacement.name = name;
  if (!MayReplace(name)) return false;
  replacement.handle = FileCreateUnique(FolderOf(name), replacement.beside);
  return GetLastStatus() == 0;
}

bool CompleteReplacement(const FileReplacement& replacement) {
  FileClose(replacement.handle);
  // DOS does not rename onto an existing name, so the old file goes first; "not found" only means
  // there was none.
  const uint16_t result = FileDelete(replacement.name);
  if (GetLastStatus() != 0 && result != kFileNotFound) {
    FileDelete(replacement.beside);
    return false;
  }
  FileRename(replacement.beside, replacement.name);
  return GetLastStatus() == 0;
}

void AbandonReplacement(const FileReplacement& replacement) {
  FileClose(replacement.handle);
  FileDelete(replacement.beside);
}
