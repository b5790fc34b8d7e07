#include "pc/host/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pc {

std::optional<std::string> MakeTempFolder(const std::string& prefix, std::string* why) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    *why = "no temp folder (TMPDIR): " + ec.message();
    return std::nullopt;
  }
  std::string pattern = (temp / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = "\"" + temp.string() + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  return pattern;
}

}  // namespace pc
