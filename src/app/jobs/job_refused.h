// What stops a job before or after the copier runs: bad files (exit 2), and why.
#pragma once
#include <string>

#include "pc/host/printable.h"

namespace app::jobs {

struct JobRefused {
  std::string why;
};

// A path as every message quotes it.
using pc::Quoted;

}  // namespace app::jobs
