// The copier's settings file, TRDUP.CFG, with its lines as the copier's contract orders
// them. The one writer of it outside the copier: the jobs, `init` and the tests all make
// it here.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "shell/copier_contract.h"

namespace app::jobs {

inline const std::string kConfigName(copier_contract::kConfigName);

struct CopierSettings {
  char source_drive = 'A', target_drive = 'A';  // 'A', 'B' or 'F' for an image file
  std::string source_type = "1.2M", target_type = "1.2M";
  std::string verify = "Disable";  // or "Enable " with its trailing blank
  std::string sides = "Double";    // or "Side 0", "Side 1"
  std::string temp_path = "D:\\TRACKDUP.TMP";
  std::string source_file = "C:\\1.DAT", target_file = "C:\\1.DAT";
  int start_track = 0, end_track = 79;  // 0..99, written as two digits

  // The file's text.
  std::string ConfigFile() const;
};

// The copier's words for a disk type ("360K", "720K", "1.2M", "1.4M", and "Auto" for a
// source) and for the sides ("Double", "Side 0", "Side 1" for double, 0, 1), from a text
// in any case; nothing, with what is expected in `why`, for another text.
std::optional<std::string> CopierType(const std::string& text, bool source, std::string& why);
// The types a source can be given as, in the settings file's words; a target's are all but Auto.
inline constexpr const char* kSourceTypes[] = {"360K", "720K", "1.2M", "1.4M", "Auto"};
std::optional<std::string> CopierSides(const std::string& text, std::string& why);
// The last cylinder a range may reach on a source of this type: two past a whole disk.
int HighestCylinder(const std::string& source_type);

// The settings file the copier finds in `folder`: DOS takes trdup.cfg for TRDUP.CFG.
std::optional<std::string> ExistingConfigFile(const std::string& folder);

// The DOS names of the image files a settings file gives for the source and the target
// (its lines 8 and 9), as the copier reads them; none for a file that cannot be read.
std::vector<std::string> ImageFilesOfConfig(const std::string& path);

// Makes the settings file at `path`: a new file, or with `replace` one put whole in the old
// one's place. False with the reason when it could not be written whole; then nothing new
// is left, and a replaced file is as it was.
bool WriteConfigFile(const std::string& path, const CopierSettings& settings, bool replace, std::string& why);

}  // namespace app::jobs
