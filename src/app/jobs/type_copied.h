// The type a job's copy worked in, as its disk requests show it: what the probe found for
// "Auto", or the type of the image file a restore wrote.
#pragma once
#include <optional>
#include <string>

#include "pc/disk/disk_request_log.h"

namespace app::jobs {

// "360K", "720K", "1.2M" or "1.4M" by the sectors of the whole-track reads and writes and
// the cylinders they reach; nothing when no track was moved in one of those formats.
std::optional<std::string> TypeCopied(const pc::DiskRequestLog& log);

}  // namespace app::jobs
