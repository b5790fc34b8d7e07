/*
 * Gives a job its private folders and removes them, with whatever they still hold, when their
 * owners are destroyed. A saved image leaves its folder only through Publish, by a rename that
 * refuses to replace a file, so it must be called before the MadeImage goes.
 */
#include "app/jobs/job_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/jobs/dos_name.h"
#include "app/jobs/job_refused.h"
#include "pc/host/name_taking.h"
#include "pc/host/temp_folder.h"

namespace app::jobs {

namespace fs = std::filesystem;

MadeImage::MadeImage(std::string path) : path_(std::move(path)) {
  std::string why;
  std::optional<std::string> folder = pc::MakeFolderIn(FolderOf(path_), ".trackdup-save-", &why);
  // Thrown from the constructor, so the destructor does not run; there is no folder to remove yet.
  if (!folder) throw JobRefused{Quoted(path_) + ": no folder for the save can be made beside it: " + why};
  folder_ = *folder;
}

MadeImage::~MadeImage() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void MadeImage::Publish(std::string* beside) {
  // DOS names the file in upper case; the user's file gets the name the user gave it.
  const std::vector<std::string> made = pc::EntriesDosTakesFor(folder_, fs::path(path_).filename().string());
  if (made.empty()) return;
  const std::string from = folder_ + "/" + made.front();
  if (pc::RenameNoReplace(from, path_)) return;
  // Relies on errno from the rename that just failed: EEXIST tries the next number, so with
  // NAME.trackdup-1 taken it goes on to NAME.trackdup-2; another error ends the loop.
  for (int n = 1; errno == EEXIST; ++n) {
    const std::string other = path_ + ".trackdup-" + std::to_string(n);
    if (!pc::RenameNoReplace(from, other)) continue;
    *beside = Quoted(path_) + " was made by another process meanwhile and is kept as it is; the image is saved to " +
              Quoted(other);
    return;
  }
  *beside = Quoted(path_) + ": the image cannot be given its name: " + std::strerror(errno);
}

PrivateFolder::PrivateFolder() {
  std::string why;
  std::optional<std::string> folder = pc::MakeTempFolder("trackdup-job-", &why);
  if (!folder) throw JobRefused{"cannot make a folder for the job's drive C: " + why};
  path_ = *folder;
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace app::jobs
