/*
 * Puts a new file in the place of an old one through DOS file calls. BeginReplacement creates the
 * new file and leaves its handle in the FileReplacement; the caller then ends with either
 * CompleteReplacement or AbandonReplacement, which both close that handle. GetLastStatus is read
 * right after the call it judges, before another call can change it.
 */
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

}  // namespace

PathString BesideName(const PathString& name) {
  const std::string_view text = name.view();
  const size_t folder_end = text.find_last_of("\\/:");
  const size_t base = folder_end == std::string_view::npos ? 0 : folder_end + 1;
  // The search starts at the base name, so a dot in a folder does not count: "A.B\DISK" becomes
  // "A.B\DISK.$$$".
  const size_t dot = text.find('.', base);
  std::string beside(text.substr(0, dot == std::string_view::npos ? text.size() : dot));
  beside += ".$$$";
  return PathString(beside);
}

bool BeginReplacement(const PathString& name, FileReplacement& replacement) {
  replacement.name = name;
  replacement.beside = BesideName(name);
  // Both tests must precede the create: "A.$$$" is its own beside name, and creating it would
  // empty the old file.
  if (!MayReplace(name) || SameFile(name, replacement.beside)) return false;
  replacement.handle = FileCreate(replacement.beside);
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
