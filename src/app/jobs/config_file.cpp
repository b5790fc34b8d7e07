#include "app/jobs/config_file.h"

namespace app::jobs {

namespace {

std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string ConfigFileText(const CopierSettings& settings) {
  std::string text;
  for (const std::string& line :
       {std::string(1, settings.source_drive), std::string(1, settings.target_drive), settings.source_type,
        settings.target_type, settings.verify, settings.sides, settings.temp_path, settings.source_file,
        settings.target_file, TwoDigits(settings.start_track), TwoDigits(settings.end_track)}) {
    text += line + "\r\n";
  }
  return text;
}

}  // namespace app::jobs
