/*
 * Sorts the sectors of two disks into lists by how they differ. CompareDisks first checks that the
 * layouts match, then hands the tracks of the longer disk to CompareTracks, which reads each track
 * from A and then B and passes it sector by sector to CompareSector. Reading advances each disk's
 * read count, so the disks are not const.
 */
#include "app/disk_tools/disk_comparison.h"

#include <algorithm>

namespace app::disk_tools {

namespace {

namespace status = pc::disk_status;

enum class State { kRead, kUnreadable, kMissing };

// `missing` is tested first because a missing sector also carries a failing status; the other
// order would report it as unreadable.
State StateOf(const ComparedTrack& track, size_t index) {
  if (track.missing[index]) return State::kMissing;
  return track.read.status[index] == status::kOk ? State::kRead : State::kUnreadable;
}

// Meaningful only when both sectors read, since an unread one may hold just the zeros its buffer
// was filled with. Index 2 compares bytes 1024 to 1535.
bool SameData(const ComparedTrack& a, const ComparedTrack& b, size_t index) {
  const size_t at = index * pc::kBiosSectorBytes;
  return std::equal(a.read.data.begin() + at, a.read.data.begin() + at + pc::kBiosSectorBytes, b.read.data.begin() + at);
}

// Puts a sector in one list at most, so that Differences() does not count it twice. Missing is
// decided before unreadable: a sector missing on A and unreadable on B goes to `only_on_b`.
void CompareSector(const ComparedTrack& a, const ComparedTrack& b, size_t index, const SectorPlace& place,
                   DiskComparison& into) {
  const State on_a = StateOf(a, index), on_b = StateOf(b, index);
  // Absent from both is no difference, but CompareTracks still counts the sector as compared.
  if (on_a == State::kMissing && on_b == State::kMissing) return;
  if (on_a == State::kMissing || on_b == State::kMissing) {
    (on_a == State::kMissing ? into.only_on_b : into.only_on_a).push_back(place);
  } else if (on_a == State::kUnreadable && on_b == State::kUnreadable) {
    into.unreadable_on_both.push_back(place);
  } else if (on_a == State::kUnreadable || on_b == State::kUnreadable) {
    (on_a == State::kUnreadable ? into.unreadable_on_a : into.unreadable_on_b).push_back(place);
  } else if (!SameData(a, b, index)) {
    into.differing.push_back(place);
  }
}

std::string Layout(const DiskShape& shape) {
  return std::to_string(shape.cylinders) + " x " + std::to_string(shape.heads) + " x " + std::to_string(shape.sectors);
}

std::string TypeText(const ComparedDisk& disk) {
  const std::string type = disk.type();
  return type.empty() ? "a disk of " + Layout(disk.shape()) : type + " (" + Layout(disk.shape()) + ")";
}

}  // namespace

std::string PlaceText(const SectorPlace& place) {
  return std::to_string(place.cylinder) + "/" + std::to_string(place.head) + "/" + std::to_string(place.sector);
}

std::vector<SectorPlace> DiskComparison::Differences() const {
  std::vector<SectorPlace> all;
  for (const auto* list : {&differing, &only_on_a, &only_on_b, &unreadable_on_a, &unreadable_on_b})
    all.insert(all.end(), list->begin(), list->end());
  // The lists were joined kind by kind; sorting restores disk order by cylinder, head and sector
  // as numbers, so 12/1/3 precedes 12/1/10.
  std::sort(all.begin(), all.end());
  return all;
}

std::string FormatText(const ComparedDisk& disk) {
  const std::string type = disk.type();
  const std::string kind = disk.five_inch() ? "5.25-inch" : "3.5-inch";
  return type.empty() ? kind + ", " + Layout(disk.shape()) : kind + " " + type + " (" + Layout(disk.shape()) + ")";
}

DiskComparison CompareTracks(ComparedDisk& a, ComparedDisk& b, const std::vector<pc::TrackAddress>& tracks,
                             std::vector<ComparedTrack>* a_tracks) {
  DiskComparison comparison;
  for (const pc::TrackAddress& where : tracks) {
    ComparedTrack on_a = a.ReadTrack(where.cylinder, where.head);
    const ComparedTrack on_b = b.ReadTrack(where.cylinder, where.head);
    // A's track sets the bound and B is indexed without a check, so B's shape needs at least as
    // many sectors per track. CompareDisks ensures this; a direct caller must do so itself.
    for (size_t index = 0; index < on_a.missing.size(); ++index) {
      CompareSector(on_a, on_b, index, {where.cylinder, where.head, static_cast<int>(index) + 1}, comparison);
      ++comparison.sectors_compared;
    }
    // Moved only after the last sector is compared. Tracks are appended in the order of `tracks`,
    // and whatever the vector already held stays.
    if (a_tracks) a_tracks->push_back(std::move(on_a));
  }
  return comparison;
}

DiskComparison CompareDisks(ComparedDisk& a, ComparedDisk& b, std::vector<ComparedTrack>* a_tracks) {
  const DiskShape& on_a = a.shape();
  const DiskShape& on_b = b.shape();
  // Cylinders are left out on purpose: disks of 80 and 82 cylinders are still compared. When this
  // test fails, `a_tracks` is left untouched.
  if (on_a.heads != on_b.heads || on_a.sectors != on_b.sectors || on_a.rate != on_b.rate) {
    DiskComparison comparison;
    comparison.format_difference = "A is " + TypeText(a) + ", B is " + TypeText(b);
    return comparison;
  }
  DiskShape both = on_a;
  // Taking the larger count keeps the longer disk's extra tracks in the comparison; on the shorter
  // disk their sectors come back as missing or unreadable. With 80 x 2 x 18 this makes 160 tracks
  // and 2880 sectors.
  both.cylinders = std::max(on_a.cylinders, on_b.cylinders);
  std::vector<pc::TrackAddress> tracks;
  ForEachTrack(both, [&](int cylinder, int head) { tracks.push_back({cylinder, head}); });
  return CompareTracks(a, b, tracks, a_tracks);
}

}  // namespace app::disk_tools
