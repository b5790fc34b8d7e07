/*
 * Checks a finished copy by reading both disks again and comparing the tracks that were written.
 * While the copy runs, WrittenTracks gathers from the log of disk requests which tracks were
 * written and how many sectors they have. CheckCopy then derives the disk's shape from that
 * record, opens source and target with it, and gathers the tracks that differ. WriteCopyCheck puts
 * the outcome into the JSON report. Watch must therefore be called before the copy starts writing.
 */
#include "app/jobs/check_copy.h"

#include <algorithm>
#include <set>

#include "app/disk_tools/disk_comparison.h"
#include "pc/core/interrupt_numbers.h"

namespace app::jobs {

namespace {

using disk_tools::ComparedDisk;

// The shape the copy wrote in: found on neither disk, so that no read is spent finding it.
disk_tools::DiskShape ShapeWritten(const WrittenTracks& written) {
  // Needs at least one track, which CheckCopy makes sure of. The last track in the set's order is
  // taken as the one with the highest cylinder: 79 there gives 80 cylinders. With 18 sectors the
  // rate is 500 kbps, with 9 it is 300.
  const int cylinders = written.tracks().rbegin()->cylinder + 1;
  const int sectors = written.sectors();
  return {cylinders, 2, sectors, sectors >= 15 ? pc::DataRate::k500kbps : pc::DataRate::k300kbps};
}

}  // namespace

void WrittenTracks::Watch(pc::DiskRequestLog& log, int drive) {
  drive_ = drive;
  // The observer holds this object's address, so the object must stay where it is for as long as
  // the log may call it.
  log.Observe([this](const pc::DiskRequest& request) {
    if (request.drive != drive_ || request.function != pc::int13::kWriteSectors || !request.MovesTrack()) return;
    if (request.status != pc::disk_status::kOk) return;
    tracks_.insert({request.cylinder, request.head});
    // The highest sector number written on any track: a write of 9 sectors from sector 10 gives 10
    // + 9 - 1 = 18.
    sectors_ = std::max(sectors_, request.first_sector + request.count - 1);
  });
}

CopyCheck CheckCopy(const pc::DiskSpec& source, const pc::DiskSpec& target, const WrittenTracks& written,
                    const std::vector<FailedTrack>& failed) {
  CopyCheck check;
  if (written.tracks().empty()) return check;
  const disk_tools::DiskShape shape = ShapeWritten(written);
  std::optional<ComparedDisk> from = ComparedDisk::Open(source, &check.error, shape);
  // The target is opened only if the source was, so an empty `to` covers both failures and `from`
  // tells which disk to name in the error.
  std::optional<ComparedDisk> to = from ? ComparedDisk::Open(target, &check.error, shape) : std::nullopt;
  if (!to) {
    check.error = std::string("the check could not read ") + (from ? "the target back: " : "the source again: ") + check.error;
    return check;
  }
  const std::vector<pc::TrackAddress> tracks(written.tracks().begin(), written.tracks().end());
  // The source is passed first, so in the result A is the source and B the target.
  const disk_tools::DiskComparison comparison = CompareTracks(*from, *to, tracks);
  check.tracks = static_cast<int>(tracks.size());
  check.source_sector_reads = from->sector_reads();
  check.target_sector_reads = to->sector_reads();
  // What the source no longer reads is its own fault, which the copy met already; a track
  // the copy failed is told once, as it failed.
  std::set<pc::TrackAddress> differs;
  // The lists hold sectors, while the set keeps each track once, however many of its sectors are
  // wrong.
  for (const auto* places : {&comparison.differing, &comparison.only_on_a, &comparison.only_on_b,
                             &comparison.unreadable_on_b}) {
    for (const disk_tools::SectorPlace& place : *places) differs.insert({place.cylinder, place.head});
  }
  for (const FailedTrack& track : failed) differs.erase({track.cylinder, track.head});
  for (const pc::TrackAddress& track : differs)
    check.differing.push_back({written.drive(), 0, track.cylinder, track.head, nullptr});
  return check;
}

void WriteCopyCheck(JsonWriter& json, const CopyCheck* check) {
  json.Key("check");
  // No check at all is written as null, which a reader can tell from a check that found no
  // difference.
  if (!check) {
    json.Null();
    return;
  }
  json.BeginObject(JsonWriter::Layout::kOneLine);
  json.Key("tracks_compared").Number(check->tracks);
  json.Key("source_sector_reads").Number(static_cast<int64_t>(check->source_sector_reads));
  json.Key("target_sector_reads").Number(static_cast<int64_t>(check->target_sector_reads));
  json.Key("tracks_differing").BeginArray(JsonWriter::Layout::kOneLine);
  for (const FailedTrack& track : check->differing)
    json.BeginArray(JsonWriter::Layout::kOneLine).Number(track.cylinder).Number(track.head).EndArray();
  json.EndArray();
  json.Key("error");
  if (check->error.empty()) json.Null();
  else json.String(check->error);
  json.EndObject();
}

}  // namespace app::jobs
