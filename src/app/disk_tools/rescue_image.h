// A rescue's image on the host: ImageDisk, whose sectors keep their status (read, data
// error, unavailable) and whose comment keeps the rescue's notes; or a raw image with a
// mapfile beside it that keeps them. Each save writes the files whole, beside and renamed.
#pragma once
#include <optional>
#include <string>

#include "app/disk_tools/rescue_state.h"

namespace app::disk_tools {

enum class RescueImageForm { kImageDisk, kRaw };

struct RescueImagePaths {
  RescueImageForm form = RescueImageForm::kImageDisk;
  std::string image;
  std::string mapfile;  // kRaw only
};

// The state an earlier rescue left in the files, with its data, or a fresh state when the
// image does not exist (`created` then begins it). Nothing and why when the image was not
// made by a rescue, or holds a disk of another geometry, or cannot be read.
std::optional<RescueState> LoadRescueImage(const RescueImagePaths& paths, const DiskShape& geometry,
                                           const std::string& created, std::string* why);

// Writes the state whole; for a raw image the image first, so that a kill between the two
// leaves a mapfile that claims no sector the image does not hold. `now` is the local time
// as "YYYY-MM-DD hh:mm:ss", for the mapfile.
bool SaveRescueImage(const RescueState& state, const RescueImagePaths& paths, const std::string& now,
                     std::string* why);

// The ImageDisk file of the state, byte for byte.
std::vector<uint8_t> RescueImdBytes(const RescueState& state);

}  // namespace app::disk_tools
