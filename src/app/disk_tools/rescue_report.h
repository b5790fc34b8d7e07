// What a rescue found, for the outputs: the totals, the files and file-system areas its
// unreadable and weak sectors hurt, a text summary, the report's JSON section and the map.
#pragma once
#include <string>
#include <vector>

#include "app/disk_tools/fat_volume.h"
#include "app/disk_tools/rescue_state.h"
#include "app/disk_tools/sector_map_svg.h"
#include "app/json_writer.h"

namespace app::disk_tools {

struct RescueTotals {
  int sectors = 0;
  int first_pass = 0;        // read good at pass 1
  int recovered = 0;         // read good at a later pass
  int recovered_tries = 0;   // the reads those took, all told
  int weak = 0;              // good, but their reads differed
  int unreadable = 0;        // tried, never read good
  int not_tried = 0;
  int unformatted_tracks = 0;
};

struct RescueResult {
  RescueState state;
  RescueTotals totals;
  bool has_file_system = false;  // a FAT file system was read from the rescued sectors
  std::string label;
  uint32_t files = 0;
  std::vector<Damage> damage;
};

RescueTotals TotalsOf(const RescueState& state);
// Totals, and the damage read from the rescued sectors through FatVolume.
RescueResult ResultOf(RescueState state);

// A few lines: the totals, then one line a file or area hurt.
std::string RescueSummary(const RescueResult& result);
// An object: "totals", "files_hurt" and "sectors" (one per sector that did not read good
// at its first read: where, status, tries, the pass it was read at, weak).
void WriteRescueJson(JsonWriter& json, const RescueResult& result);
SectorMap RescueSectorMap(const RescueState& state, const std::string& title);

}  // namespace app::disk_tools
