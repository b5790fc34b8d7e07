#include "app/jobs/type_copied.h"

#include <algorithm>

#include "pc/core/interrupt_numbers.h"

namespace app::jobs {

std::optional<std::string> TypeCopied(const pc::DiskRequestLog& log) {
  int sectors = 0, last_cylinder = 0;
  for (const pc::DiskRequest& request : log.requests()) {
    const bool transfer = request.function == pc::int13::kReadSectors || request.function == pc::int13::kWriteSectors;
    if (!transfer || !request.MovesTrack()) continue;
    if (sectors == 0) sectors = request.count;
    if (request.count == sectors) last_cylinder = std::max(last_cylinder, request.cylinder);
  }
  switch (sectors) {
    case 18: return "1.4M";
    case 15: return "1.2M";
    // 360K has 40 cylinders; a copier reading two past the last still stays below 720K's.
    case 9: return last_cylinder > 41 ? "720K" : "360K";
    default: return std::nullopt;
  }
}

}  // namespace app::jobs
