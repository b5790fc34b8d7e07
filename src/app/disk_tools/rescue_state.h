// What a rescue knows of every sector of a disk: whether it has been read, how many reads it
// took, at which pass, whether its reads disagreed, and the data kept. It is all written with
// the image at each checkpoint, as lines of notes, so a stopped rescue goes on where it was.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/disk_tools/disk_shape.h"
#include "app/disk_tools/fat_volume.h"
#include "pc/disk/disk_image.h"

namespace app::disk_tools {

enum class RescueStatus {
  kNotTried,
  kBad,          // every read so far failed
  kUnconfirmed,  // read good once after failing: one more read tells whether it is weak
  kGood,
  kUnformatted,  // its track has no sector IDs
};

struct RescueSector {
  RescueStatus status = RescueStatus::kNotTried;
  int tries = 0;     // reads of it, good and failed
  int failures = 0;  // of those, the failed ones
  int pass = 0;      // the pass of its first good read (0: none yet)
  uint8_t last_error = 0;   // the BIOS status of its last failed read
  bool error_data = false;  // a failed read gave data (a CRC error): `data` holds it
  Sector data{};
  int kept_reads = 0;  // good reads that gave `data`
  // The other values its good reads gave, by digest, and how often each came.
  std::vector<std::pair<std::string, int>> others;

  bool Readable() const { return status == RescueStatus::kGood || status == RescueStatus::kUnconfirmed; }
  bool Weak() const { return !others.empty(); }
};

// A sector of the disk whose data tells the disk apart from others, with its digest.
struct IdentitySector {
  int index = 0;  // into RescueState::sectors
  std::string digest;
};

struct RescueState {
  DiskShape geometry;
  std::string created;  // the image's first header line, kept so checkpoints only differ in state
  int pass = 1;         // the pass under way (past the last: done)
  int next_track = 0;   // cylinder * heads + side of the next track that pass reaches
  bool finished = false;  // every pass asked for was made
  std::vector<IdentitySector> identity;
  std::vector<RescueSector> sectors;  // (cylinder * heads + side) * sectors + number - 1

  static RescueState Fresh(const DiskShape& geometry, std::string created);
  int IndexOf(int cylinder, int side, int number) const {
    return (cylinder * geometry.heads + side) * geometry.sectors + number - 1;
  }
};

// A short digest of a sector's bytes (16 hexadecimal digits of its SHA-256).
std::string SectorDigest(const Sector& data);

// The state as notes, one per line, without the data (the image holds it), and without
// the sectors read good at their first read, which the position tells.
std::vector<std::string> RescueNotes(const RescueState& state);
// The state the notes tell, the data left zero; nothing and why when they are not a
// rescue's notes (`lines` may hold other lines too, which are skipped).
std::optional<RescueState> ParseRescueNotes(const std::vector<std::string>& lines, std::string* why);

}  // namespace app::disk_tools
