// The faults of a marginal disk, as a small text file lists them, one a line:
//   seed N                      the generator's seed for rates and changed bytes (default 0)
//   C/H/S fails N [status XXh]  the first N reads of that sector fail (status 10h unless given)
//   C/H/S rate P [status XXh]   each read fails with probability P, from 0 to 1
//   C/H/S weak                  of its good reads the 2nd, 5th, 8th, ... come back with a few
//                               bytes changed, differently each time
//   C/H/S writes-wrong          each write stores the data with a few bytes changed
// C/H (no sector) puts the fault on every sector of the track; a sector's own fails or rate
// line wins over its track's. `#` starts a comment; blank lines are skipped.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "pc/disk/disk_medium.h"

namespace pc {

struct SectorFaults {
  enum class Failing { kNever, kFirstReads, kAtRate };
  Failing failing = Failing::kNever;
  uint64_t failing_reads = 0;               // kFirstReads
  double rate = 0;                          // kAtRate
  uint8_t status = disk_status::kCrcError;  // what a failing read returns
  bool weak = false;
  bool writes_wrong = false;
};

struct DiskFaults {
  static constexpr int kWholeTrack = -1;
  using Place = std::tuple<int, int, int>;  // cylinder, head, sector number or kWholeTrack
  uint64_t seed = 0;
  std::map<Place, SectorFaults> places;

  // What the sector suffers, from its own line and its track's.
  SectorFaults For(int cylinder, int head, uint8_t number) const;
};

// Nothing and "line N: why" in *error when a line is malformed.
std::optional<DiskFaults> ParseDiskFaults(std::string_view text, std::string* error);
// The file at `path`, read with a bound and parsed; errors name the path.
std::optional<DiskFaults> ReadDiskFaults(const std::string& path, std::string* error);

}  // namespace pc
