#include "app/jobs/job_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "app/jobs/dos_name.h"
#include "app/jobs/job_refused.h"
#include "pc/host/temp_folder.h"

namespace app::jobs {

namespace fs = std::filesystem;

MadeImage::MadeImage(std::string path) : path_(std::move(path)) {
  lock_fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (lock_fd_ < 0) throw JobRefused{Quoted(path_) + ": cannot be created"};
  flock(lock_fd_, LOCK_EX | LOCK_NB);  // no other process has it yet
}

bool RemoveLeftOfAKilledSave(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool left = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool removed = left && unlink(path.c_str()) == 0;
  close(fd);
  return removed;
}

MadeImage::~MadeImage() {
  std::error_code ignored;
  // The copier puts a whole image in its place with a DOS rename, which names the file in
  // upper case; the user's file keeps the name the user gave it.
  const std::string name = fs::path(path_).filename().string();
  for (const std::string& entry : pc::EntriesDosTakesFor(FolderOf(path_), name)) {
    if (entry != name) fs::rename(fs::path(FolderOf(path_)) / entry, path_, ignored);
  }
  if (fs::file_size(path_, ignored) == 0) fs::remove(path_, ignored);
  close(lock_fd_);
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
