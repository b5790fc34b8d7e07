// A rescue's image on the host: ImageDisk, whose sectors keep their status (read, data
// error, unavailable) and whose comment keeps the rescue's notes; or a raw image with a
// mapfile beside it that keeps them. Each save writes the files whole, beside and renamed,
// in an order that leaves, at any point a run is killed, files that agree.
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
// made by a rescue, or holds a disk of another geometry, or is not the image its mapfile
// tells of, or cannot be read.
std::optional<RescueState> LoadRescueImage(const RescueImagePaths& paths, const DiskShape& geometry,
                                           const std::string& created, std::string* why);

// One file of a save, written whole: beside the old one, then renamed over it.
struct RescueFileWrite {
  std::string path;
  std::string bytes;
};

// The writes that save `state` in a raw image and its mapfile over `saved`, the state the
// files hold now (the one loaded, fresh when there were no files), in their order. `now` is the local time as
// "YYYY-MM-DD hh:mm:ss", for the mapfile.
std::vector<RescueFileWrite> RescueSaveWrites(const RescueState& state, const RescueState& saved,
                                              const RescueImagePaths& paths, const std::string& now);
// Makes those writes; false and why when one fails (the files then tell `saved` or `state`).
bool SaveRescueImage(const RescueState& state, const RescueState& saved, const RescueImagePaths& paths,
                     const std::string& now, std::string* why);

// The ImageDisk file of the state, byte for byte.
std::vector<uint8_t> RescueImdBytes(const RescueState& state);

}  // namespace app::disk_tools
