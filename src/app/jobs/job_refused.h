// What stops a job before or after the copier runs: bad files (exit 2), and why.
#pragma once
#include <string>

namespace app::jobs {

struct JobRefused {
  std::string why;
};

// A path as messages quote it.
inline std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace app::jobs
