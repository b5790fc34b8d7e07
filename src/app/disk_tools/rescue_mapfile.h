// The mapfile beside a raw rescue image, in the form ddrescue and ddrescuelog read: a
// comment header, the current position, then one line a run of bytes of one status ('+'
// read, '-' bad, '?' not tried yet). The rescue's own notes ride along as comment lines,
// which those readers skip, so the mapfile alone lets a rescue go on.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/disk_tools/rescue_state.h"

namespace app::disk_tools {

// `started` and `now` are local times as "YYYY-MM-DD hh:mm:ss".
std::string MapfileText(const RescueState& state, std::string_view started, std::string_view now);
// The rescue notes and the start time of a mapfile MapfileText wrote; nothing when it holds none.
struct MapfileNotes {
  std::vector<std::string> notes;
  std::string started;
};
std::optional<MapfileNotes> ReadMapfileNotes(std::string_view text);

// The status letter of a sector in a mapfile.
char MapfileStatus(const RescueSector& sector);

}  // namespace app::disk_tools
