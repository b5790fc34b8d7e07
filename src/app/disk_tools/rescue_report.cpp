/*
 * Turns a rescue's state into what the user sees: counts, hurt files, a text summary, JSON and a
 * sector map. ResultOf does the reckoning once, counting the sectors and reading the FAT volume
 * out of the kept data, and bundles both with the state. RescueSummary and WriteRescueJson then
 * only format that bundle, while RescueSectorMap works from the state alone. Where a place on the
 * disk is needed, it is split back out of a sector's index, so this code depends on the index
 * order RescueState::IndexOf sets.
 */
#include "app/disk_tools/rescue_report.h"

#include "app/disk_tools/image_file_system.h"

namespace app::disk_tools {

namespace {

const char* StatusName(RescueStatus status) {
  switch (status) {
    case RescueStatus::kNotTried: return "not_tried";
    case RescueStatus::kBad: return "unreadable";
    case RescueStatus::kUnconfirmed: return "read_once";
    case RescueStatus::kGood: return "read";
    case RescueStatus::kUnformatted: return "unformatted";
  }
  return "unknown";
}

// The order of the tests decides: a weak sector is shown as weak whatever pass read it, and only
// then does the pass tell first-pass from recovered. An unformatted sector is not Readable() and
// would come out as unreadable, so RescueSectorMap keeps those away from here.
MapSector MapSectorOf(const RescueSector& sector) {
  MapSector cell;
  cell.tries = sector.tries;
  if (sector.status == RescueStatus::kNotTried) cell.state = SectorState::kNotTried;
  else if (!sector.Readable()) cell.state = SectorState::kUnreadable;
  else if (sector.Weak()) cell.state = SectorState::kWeak;
  else cell.state = sector.pass == 1 ? SectorState::kFirstPass : SectorState::kRecovered;
  return cell;
}

void WriteTotals(JsonWriter& json, const RescueTotals& totals) {
  json.Key("totals").BeginObject();
  json.Key("sectors").Number(totals.sectors);
  json.Key("read_at_first_pass").Number(totals.first_pass);
  json.Key("recovered").Number(totals.recovered);
  json.Key("recovered_tries").Number(totals.recovered_tries);
  json.Key("weak").Number(totals.weak);
  json.Key("unreadable").Number(totals.unreadable);
  json.Key("not_tried").Number(totals.not_tried);
  json.Key("unformatted_tracks").Number(totals.unformatted_tracks);
  json.EndObject();
}

void WriteSectors(JsonWriter& json, const RescueState& state) {
  const DiskShape& g = state.geometry;
  json.Key("sectors").BeginArray();
  for (int index = 0; index < static_cast<int>(state.sectors.size()); ++index) {
    const RescueSector& sector = state.sectors[index];
    // A sector that failed once and then read good at pass 1 is still listed, as its failures are
    // not 0.
    if (sector.status == RescueStatus::kGood && sector.failures == 0 && !sector.Weak()) continue;
    // With 9 sectors and 2 heads, index 40 is track 4, so cylinder 2, side 0, and 40 % 9 + 1 =
    // sector 5.
    const int track = index / g.sectors;
    json.BeginObject(JsonWriter::Layout::kOneLine);
    json.Key("cylinder").Number(track / g.heads).Key("side").Number(track % g.heads);
    json.Key("sector").Number(index % g.sectors + 1);
    json.Key("status").String(StatusName(sector.status));
    json.Key("tries").Number(sector.tries);
    // Pass 0 means no good read yet, so the key is left out rather than written as 0.
    if (sector.pass > 0) json.Key("pass").Number(sector.pass);
    json.Key("weak").Bool(sector.Weak());
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

// Each sector falls in just one branch, but weak is counted beside them: a weak sector is also in
// first_pass or recovered, so adding weak to the others would count it twice.
RescueTotals TotalsOf(const RescueState& state) {
  RescueTotals totals;
  totals.sectors = static_cast<int>(state.sectors.size());
  for (int index = 0; index < totals.sectors; ++index) {
    const RescueSector& sector = state.sectors[index];
    if (sector.status == RescueStatus::kUnformatted) {
      // Counts tracks, not sectors: only the track's first sector has a remainder of 0. With 9
      // sectors, of indexes 36 to 44 only 36 adds one.
      totals.unformatted_tracks += index % state.geometry.sectors == 0;
    } else if (sector.status == RescueStatus::kNotTried) {
      ++totals.not_tried;
    } else if (!sector.Readable()) {
      ++totals.unreadable;
    } else if (sector.pass == 1) {
      ++totals.first_pass;
    } else {
      ++totals.recovered;
      totals.recovered_tries += sector.tries;
    }
    totals.weak += sector.Readable() && sector.Weak();
  }
  return totals;
}

RescueResult ResultOf(RescueState state) {
  RescueResult result;
  result.totals = TotalsOf(state);
  const uint32_t count = static_cast<uint32_t>(state.sectors.size());
  // The volume asks for logical sectors, which are the same numbers as the indexes of
  // state.sectors. The reader has no bound of its own and relies on count to keep requests inside
  // the vector.
  FatVolume volume = FatVolume::Read(
      [&state](uint32_t logical) -> std::optional<Sector> {
        const RescueSector& sector = state.sectors[logical];
        if (!sector.Readable()) return std::nullopt;
        return sector.data;
      },
      count);
  result.has_file_system = volume.readable();
  if (volume.readable()) {
    result.label = volume.label();
    result.files = volume.file_count();
    std::vector<uint32_t> unreadable, weak;
    for (uint32_t logical = 0; logical < count; ++logical) {
      const RescueSector& sector = state.sectors[logical];
      // Sectors not tried yet or on unformatted tracks count as unreadable too, so the damage told
      // for a rescue still under way can shrink as it goes on.
      if (!sector.Readable()) unreadable.push_back(logical);
      else if (sector.Weak()) weak.push_back(logical);
    }
    result.damage = DamageOf(volume, unreadable, weak);
  }
  // Moved last, since the totals, the volume's reader and the loop above all use state.
  result.state = std::move(state);
  return result;
}

std::string RescueSummary(const RescueResult& result) {
  const RescueTotals& t = result.totals;
  std::string text = std::to_string(t.sectors) + " sectors: " + std::to_string(t.first_pass) +
                     " read at the first pass, " + std::to_string(t.recovered) + " recovered later (" +
                     std::to_string(t.recovered_tries) + " reads), " + std::to_string(t.weak) + " weak, " +
                     std::to_string(t.unreadable) + " unreadable";
  if (t.not_tried) text += ", " + std::to_string(t.not_tried) + " not tried yet";
  if (t.unformatted_tracks) text += "; " + std::to_string(t.unformatted_tracks) + " tracks not formatted";
  text += "\n";
  // Must come before the test for empty damage: without a file system the damage is empty as well,
  // and the summary would say that nothing is hurt.
  if (!result.has_file_system) return text + "No FAT file system could be read from the sectors rescued.\n";
  if (result.damage.empty()) return text + "No file or directory is hurt.\n";
  for (const Damage& damage : result.damage) text += "  " + DamageLine(damage) + "\n";
  return text;
}

void WriteRescueJson(JsonWriter& json, const RescueResult& result) {
  json.BeginObject();
  WriteTotals(json, result.totals);
  json.Key("file_system").Bool(result.has_file_system);
  json.Key("files_hurt");
  WriteFilesHurt(json, result.damage);
  WriteSectors(json, result.state);
  json.EndObject();
}

SectorMap RescueSectorMap(const RescueState& state, const std::string& title) {
  const DiskShape& g = state.geometry;
  SectorMap map{title, g.cylinders, g.heads, {}};
  for (int track = 0; track < g.cylinders * g.heads; ++track) {
    MapTrack cells;
    // The first sector speaks for its whole track; an unformatted one gets no cells, only the
    // flag.
    cells.formatted = state.sectors[track * g.sectors].status != RescueStatus::kUnformatted;
    for (int n = 0; n < g.sectors && cells.formatted; ++n)
      cells.sectors.push_back(MapSectorOf(state.sectors[track * g.sectors + n]));
    map.tracks.push_back(std::move(cells));
  }
  return map;
}

}  // namespace app::disk_tools
