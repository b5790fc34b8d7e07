// The mapfile beside a raw rescue image, in the form ddrescue and ddrescuelog read: a
// comment header, the current position, then one line a run of bytes of one status ('+'
// read, '-' bad, '?' not tried yet). The rescue's own notes ride along as comment lines,
// which those readers skip, so the mapfile alone lets a rescue go on. Each set of notes
// names the digest of the image it belongs to, so that a mapfile is never taken for the
// notes of an image it does not tell.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/disk_tools/rescue_state.h"

namespace app::disk_tools {

// A state with the digest of the raw image that holds its data.
struct ImagedState {
  const RescueState& state;
  std::string image_digest;
};

// The mapfile of `current`, its status lines and its notes; with `next`, the notes of the
// state whose image is about to replace current's ride along too. `now` is the local time
// as "YYYY-MM-DD hh:mm:ss"; the start time is current's `created`.
std::string MapfileText(const ImagedState& current, std::string_view now, const ImagedState* next = nullptr);

// A set of notes of a mapfile and the digest of the image they belong to (empty in the
// mapfile of an older rescue, which named none).
struct MapfileState {
  std::vector<std::string> notes;
  std::string image_digest;
};
// The notes and the start time of a mapfile MapfileText wrote; nothing when it holds none.
struct MapfileNotes {
  MapfileState current;
  std::optional<MapfileState> next;
  std::string started;
};
std::optional<MapfileNotes> ReadMapfileNotes(std::string_view text);

// The status letter of a sector in a mapfile.
char MapfileStatus(const RescueSector& sector);

}  // namespace app::disk_tools
