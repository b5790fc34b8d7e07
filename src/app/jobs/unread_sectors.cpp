#include "app/jobs/unread_sectors.h"

#include <set>
#include <utility>

#include "pc/core/interrupt_numbers.h"

namespace app::jobs {

void MarkUnreadOnTarget(pc::DisketteDrives& drives, int source_drive, int target_drive) {
  const auto& tracks = drives.log().tracks();
  // Only a track the job wrote holds what it read; any other is the target's own.
  std::set<std::pair<int, int>> written;
  for (const auto& [track, story] : tracks)
    if (track.drive == target_drive && story.written && !story.Failed()) written.emplace(track.cylinder, track.head);
  for (const auto& [track, story] : tracks) {
    if (track.drive != source_drive || !story.Failed() || !written.contains({track.cylinder, track.head})) continue;
    const pc::DiskRequest& read = *story.last;
    const std::optional<int> failing = read.FirstFailingSector();
    if (read.function != pc::int13::kReadSectors || !failing) continue;
    // A read stops at the first sector it cannot give; those after it were never read.
    for (int number = *failing; number < read.first_sector + read.count; ++number)
      drives.MarkUnread(target_drive, track.cylinder, track.head, static_cast<uint8_t>(number),
                        number == *failing && read.status == pc::disk_status::kCrcError);
  }
}

}  // namespace app::jobs
