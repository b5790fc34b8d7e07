// The host files a job makes around the copier: the image a save writes, and the private
// folder of the job's C:.
#pragma once
#include <string>

namespace app::jobs {

// The file a save writes: made empty before the copier runs, so no other process takes the
// name meanwhile; given back its name when DOS wrote it in upper case, and removed again if
// the copier never wrote it. Throws JobRefused when it cannot be made.
// The job holds a lock (flock) on it while it runs, so that an empty file at the name that
// no one holds is known for what a killed save left behind.
class MadeImage {
 public:
  explicit MadeImage(std::string path);
  ~MadeImage();
  MadeImage(const MadeImage&) = delete;
  MadeImage& operator=(const MadeImage&) = delete;

 private:
  std::string path_;
  int lock_fd_ = -1;
};

// Removes the empty file a save killed before it wrote anything left at `path`; false (and
// nothing removed) for any other file there.
bool RemoveLeftOfAKilledSave(const std::string& path);

// A private folder for the job's C:, removed with everything in it. Throws JobRefused when
// it cannot be made.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace app::jobs
