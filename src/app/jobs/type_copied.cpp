#include "app/jobs/type_copied.h"

#include <algorithm>

#include "pc/core/interrupt_numbers.h"
#include "shell/copier_contract.h"

namespace app::jobs {

std::optional<std::string> TypeCopied(const pc::DiskRequestLog& log) {
  int sectors = 0, last_cylinder = 0;
  for (const pc::DiskRequest& request : log.requests()) {
    const bool transfer = request.function == pc::int13::kReadSectors || request.function == pc::int13::kWriteSectors;
    if (!transfer || !request.MovesTrack()) continue;
    if (sectors == 0) sectors = request.count;
    if (request.count == sectors) last_cylinder = std::max(last_cylinder, request.cylinder);
  }
  // Of the types with those sectors, the one with the fewest cylinders that still reaches the
  // last one read, which may be two past a whole disk.
  const copier_contract::DiskTypeFacts* found = nullptr;
  for (const copier_contract::DiskTypeFacts& type : copier_contract::kDiskTypes) {
    if (type.sectors != sectors || last_cylinder > type.last_cylinder + 2) continue;
    if (!found || type.last_cylinder < found->last_cylinder) found = &type;
  }
  if (!found) return std::nullopt;
  return std::string(found->name);
}

}  // namespace app::jobs
