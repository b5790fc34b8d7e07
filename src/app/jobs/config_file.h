// The copier's settings file, TRDUP.CFG, as the PC writes it for a job or for `init`:
// eleven lines, each ended by CR LF, in the order the copier reads them.
#pragma once
#include <string>

namespace app::jobs {

struct CopierSettings {
  char source_drive = 'A', target_drive = 'A';  // 'A', 'B' or 'F' for an image file
  std::string source_type = "1.2M", target_type = "1.2M";
  std::string verify = "Disable";  // or "Enable " with its trailing blank
  std::string sides = "Double";    // or "Side 0", "Side 1"
  std::string temp_path = "D:\\TRACKDUP.TMP";
  std::string source_file = "C:\\1.DAT", target_file = "C:\\1.DAT";
  int start_track = 0, end_track = 79;  // 0..99, written as two digits
};

std::string ConfigFileText(const CopierSettings& settings);

}  // namespace app::jobs
