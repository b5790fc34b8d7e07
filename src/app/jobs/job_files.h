// The host files a job makes around the copier: the image a save writes, and the private
// folder of the job's C:.
#pragma once
#include <string>

namespace app::jobs {

// The file a save writes. The copier makes it in a private folder beside the target's name
// (on its file system, so that its "Disk full!" is the target's), and it takes that name
// only when the job ran to its end, and only while no other file has it: no placeholder
// holds the name meanwhile, and a save never replaces a file. Throws JobRefused when the
// folder cannot be made; the folder goes with what is left in it.
class MadeImage {
 public:
  explicit MadeImage(std::string path);
  ~MadeImage();
  MadeImage(const MadeImage&) = delete;
  MadeImage& operator=(const MadeImage&) = delete;
  const std::string& folder() const { return folder_; }
  // Gives the file the copier wrote (if it wrote one) the target's name; when another
  // process made a file of that name meanwhile, the image goes beside it as NAME.trackdup-N,
  // and *beside says so.
  void Publish(std::string* beside);

 private:
  std::string path_, folder_;
};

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
