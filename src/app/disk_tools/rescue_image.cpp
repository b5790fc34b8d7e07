#include "app/disk_tools/rescue_image.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/disk_tools/rescue_mapfile.h"
#include "pc/disk/imagedisk_format.h"
#include "pc/host/host_read.h"
#include "pc/host/output_file.h"
#include "pc/host/sha256.h"

namespace app::disk_tools {

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

bool Fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

// The notes' state, checked against the disk now in the drive.
std::optional<RescueState> StateOf(const std::vector<std::string>& notes, const DiskShape& geometry,
                                   const std::string& path, std::string* why) {
  std::string problem;
  std::optional<RescueState> state = ParseRescueNotes(notes, &problem);
  if (!state) return Fail(why, "\"" + path + "\" cannot be rescued onto: " + problem), std::nullopt;
  if (!(state->geometry == geometry))
    return Fail(why, "\"" + path + "\" is the rescue of a disk of another geometry"), std::nullopt;
  return state;
}

std::optional<RescueState> LoadImageDisk(const std::string& path, const DiskShape& geometry, std::string* why) {
  auto bytes = ReadHostFile(path, pc::HostReadRules{pc::kMostImageFileBytes, false}, why);
  if (!bytes) return std::nullopt;
  std::string problem;
  std::optional<pc::DiskImage> disk = pc::ParseImd(*bytes, &problem);
  if (!disk) return Fail(why, "\"" + path + "\" was not made by a rescue (no ImageDisk file)"), std::nullopt;
  std::vector<std::string> lines = Lines(disk->comment);
  std::optional<RescueState> state = StateOf(lines, geometry, path, why);
  if (!state) return std::nullopt;
  state->created = lines.front();
  for (const auto& [where, track] : disk->tracks) {
    if (where.cylinder >= geometry.cylinders || where.head >= geometry.heads) continue;
    for (size_t i = 0; i < track.sectors.size(); ++i) {
      const pc::DiskSector& field = track.sectors[i];
      if (!field.readable || field.number < 1 || field.number > geometry.sectors || field.size_code != 2) continue;
      auto data = track.SectorData(i);
      RescueSector& sector = state->sectors[state->IndexOf(where.cylinder, where.head, field.number)];
      std::copy(data.begin(), data.end(), sector.data.begin());
    }
  }
  return state;
}

std::string DigestOf(std::string_view bytes) {
  pc::Sha256 hash;
  hash.Add({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  return hash.HexDigest();
}

// The raw image's bytes, or a fresh rescue's zeros when it is not there.
std::optional<std::string> RawImageBytes(const RescueImagePaths& paths, const DiskShape& geometry, bool present,
                                         std::string* why) {
  const size_t size = size_t(geometry.SectorCount()) * kSectorBytes;
  if (!present) return std::string(size, '\0');
  auto bytes = ReadHostFile(paths.image, pc::HostReadRules{pc::kMostImageFileBytes, false}, why);
  if (!bytes) return std::nullopt;
  if (bytes->size() != size)
    return Fail(why, "\"" + paths.image + "\" is not the size its mapfile tells"), std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// The notes that tell the image of the digest: those a checkpoint added for the image to
// come once that image is there (or is the same as the old), else the mapfile's own. An
// older rescue's notes name no image and are taken as they are.
const MapfileState* NotesOfImage(const MapfileNotes& found, const std::string& digest) {
  if (found.next && found.next->image_digest == digest) return &*found.next;
  if (found.current.image_digest == digest || found.current.image_digest.empty()) return &found.current;
  return nullptr;
}

std::optional<RescueState> LoadRaw(const RescueImagePaths& paths, const DiskShape& geometry,
                                   const std::string& created, std::string* why) {
  const bool present = Exists(paths.image);
  if (!Exists(paths.mapfile)) {
    if (!present) return RescueState::Fresh(geometry, created);
    return Fail(why, "\"" + paths.image + "\" was not made by a rescue (no mapfile \"" + paths.mapfile + "\")"),
           std::nullopt;
  }
  auto text = ReadHostFile(paths.mapfile, pc::HostReadRules{}, why);
  if (!text) return std::nullopt;
  std::optional<MapfileNotes> found = ReadMapfileNotes({reinterpret_cast<const char*>(text->data()), text->size()});
  if (!found) return Fail(why, "\"" + paths.mapfile + "\" was not written by a rescue"), std::nullopt;
  std::optional<std::string> bytes = RawImageBytes(paths, geometry, present, why);
  if (!bytes) return std::nullopt;
  // A checkpoint stopped before its image was first written leaves the notes of a fresh
  // rescue, whose image is all zeros.
  const MapfileState* notes = NotesOfImage(*found, DigestOf(*bytes));
  if (!present && (!notes || notes->image_digest.empty()))
    return Fail(why, "\"" + paths.mapfile + "\" tells of an image \"" + paths.image + "\" that is gone"),
           std::nullopt;
  if (!notes)
    return Fail(why, "\"" + paths.image + "\" is not the image its mapfile \"" + paths.mapfile +
                         "\" tells of: it was changed after the rescue's last checkpoint"),
           std::nullopt;
  std::optional<RescueState> state = StateOf(notes->notes, geometry, paths.mapfile, why);
  if (!state) return std::nullopt;
  state->created = found->started;
  for (size_t i = 0; i < state->sectors.size(); ++i)
    std::copy_n(bytes->begin() + i * kSectorBytes, kSectorBytes, state->sectors[i].data.begin());
  return state;
}

std::string RawBytes(const RescueState& state) {
  std::string bytes;
  bytes.reserve(state.sectors.size() * kSectorBytes);
  for (const RescueSector& sector : state.sectors) bytes.append(sector.data.begin(), sector.data.end());
  return bytes;
}

}  // namespace

std::vector<uint8_t> RescueImdBytes(const RescueState& state) {
  const DiskShape& g = state.geometry;
  pc::DiskImage disk;
  disk.comment = state.created + "\r\n";
  for (const std::string& note : RescueNotes(state)) disk.comment += note + "\r\n";
  for (int cylinder = 0; cylinder < g.cylinders; ++cylinder) {
    for (int side = 0; side < g.heads; ++side) {
      if (state.sectors[state.IndexOf(cylinder, side, 1)].status == RescueStatus::kUnformatted) continue;
      pc::DiskTrack& track = disk.tracks[{cylinder, side}];
      track.rate = g.rate;
      for (int number = 1; number <= g.sectors; ++number) {
        const RescueSector& sector = state.sectors[state.IndexOf(cylinder, side, number)];
        pc::DiskSector field{static_cast<uint8_t>(cylinder), static_cast<uint8_t>(side), static_cast<uint8_t>(number)};
        field.readable = sector.Readable() || sector.error_data;
        field.crc_error = !sector.Readable() && sector.error_data;
        auto data = track.AddSector(field);
        std::copy(sector.data.begin(), sector.data.end(), data.begin());
      }
    }
  }
  return pc::SerializeImd(disk);
}

std::optional<RescueState> LoadRescueImage(const RescueImagePaths& paths, const DiskShape& geometry,
                                           const std::string& created, std::string* why) {
  if (paths.form == RescueImageForm::kRaw) return LoadRaw(paths, geometry, created, why);
  if (!Exists(paths.image)) return RescueState::Fresh(geometry, created);
  return LoadImageDisk(paths.image, geometry, why);
}

std::vector<RescueFileWrite> RescueSaveWrites(const RescueState& state, const RescueState& saved,
                                              const RescueImagePaths& paths, const std::string& now) {
  // Each write ends in a rename, and a kill between any two leaves a mapfile whose notes tell
  // the image beside it. First the old mapfile, its status lines as they were, gets the new
  // notes too: the old image still matches its own notes, and ddrescue's tools never count
  // a sector as read before the image holds it. Then the image, which the added notes tell.
  // Then the new state's mapfile alone.
  std::string image = RawBytes(state);
  const ImagedState before{saved, DigestOf(RawBytes(saved))}, after{state, DigestOf(image)};
  std::string passing = MapfileText(before, now, &after);
  return {{paths.mapfile, std::move(passing)},
          {paths.image, std::move(image)},
          {paths.mapfile, MapfileText(after, now)}};
}

bool SaveRescueImage(const RescueState& state, const RescueState& saved, const RescueImagePaths& paths,
                     const std::string& now, std::string* why) {
  if (paths.form == RescueImageForm::kImageDisk) {
    const std::vector<uint8_t> bytes = RescueImdBytes(state);  // notes and data in one file: one rename
    return pc::WriteOutputFile(paths.image, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, why);
  }
  for (const RescueFileWrite& write : RescueSaveWrites(state, saved, paths, now))
    if (!pc::WriteOutputFile(write.path, write.bytes, why)) return false;
  return true;
}

}  // namespace app::disk_tools
