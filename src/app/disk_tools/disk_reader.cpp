#include "app/disk_tools/disk_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "pc/disk/disk_argument.h"
#include "pc/disk/disk_opener.h"
#include "pc/host/printable.h"

namespace app::disk_tools {

namespace {

namespace status = pc::disk_status;

constexpr int kMostCylinders = 86;  // past the 80 (and two more) a diskette drive reaches
// The sectors a track of a PC diskette may have, from the most.
constexpr std::array<uint8_t, 7> kSectorCounts = {36, 21, 18, 15, 10, 9, 8};
// Where the shape is looked for, in this order, and the sectors asked for on each track.
constexpr std::array<std::pair<int, int>, 4> kProbeTracks = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
constexpr std::array<uint8_t, 3> kProbeSectors = {1, 2, 3};

// The sectors a track has by the boot sector's parameter block, when it gives a count a
// PC diskette has.
std::optional<uint8_t> BootSectorTrackSectors(std::span<const uint8_t, pc::kBiosSectorBytes> boot) {
  const auto word = [&](size_t at) { return boot[at] | boot[at + 1] << 8; };
  if (word(0x0B) != pc::kBiosSectorBytes) return std::nullopt;
  auto count = std::find(kSectorCounts.begin(), kSectorCounts.end(), word(0x18));
  if (count == kSectorCounts.end()) return std::nullopt;
  return *count;
}

}  // namespace

void ForEachTrack(const DiskShape& shape, const std::function<void(int cylinder, int head)>& visit) {
  for (int cylinder = 0; cylinder < shape.cylinders; ++cylinder)
    for (int head = 0; head < shape.heads; ++head) visit(cylinder, head);
}

bool TrackRead::all_read() const {
  return std::all_of(status.begin(), status.end(), [](uint8_t s) { return s == status::kOk; });
}

DiskReader::DiskReader(std::unique_ptr<pc::DiskMedium> medium, std::string form, bool five_inch)
    : medium_(std::move(medium)), form_(std::move(form)), five_inch_(five_inch) {}

std::optional<DiskReader> DiskReader::Open(const std::string& disk, std::string* error,
                                           std::optional<DiskShape> shape) {
  std::optional<pc::DiskSpec> parsed = pc::ParseDiskWords(disk, error);
  if (!parsed) return std::nullopt;
  if (parsed->new_disk || !parsed->format.empty()) {
    *error = pc::Quoted(disk) + ": a disk to read takes no ,new and no ,format=";
    return std::nullopt;
  }
  return Open(*parsed, error, shape);
}

std::optional<DiskReader> DiskReader::Open(pc::DiskSpec disk, std::string* error, std::optional<DiskShape> shape) {
  disk.write_protected = true;
  disk.new_disk = false;
  disk.format.clear();
  std::optional<bool> five_inch;
  if (disk.kind != pc::DiskSpec::Kind::kFromDisk) five_inch = disk.kind == pc::DiskSpec::Kind::kInch525;
  std::optional<pc::OpenedDisk> opened = pc::OpenDisk(disk, five_inch, error);
  if (!opened) return std::nullopt;
  DiskReader reader(std::move(opened->medium), opened->form, opened->five_inch);
  if (shape) reader.SetShape(*shape);
  else if (!reader.FindShape(error)) return std::nullopt;
  return reader;
}

uint8_t DiskReader::ReadSector(int cylinder, int head, uint8_t number, std::span<uint8_t, pc::kBiosSectorBytes> data) {
  return medium_->ReadSector(cylinder, head, number, shape_.rate, data);
}

TrackRead DiskReader::ReadTrack(int cylinder, int head) {
  TrackRead track;
  track.data.assign(static_cast<size_t>(shape_.sectors) * pc::kBiosSectorBytes, 0);
  for (int number = 1; number <= shape_.sectors; ++number) {
    std::span<uint8_t, pc::kBiosSectorBytes> data(track.data.data() + (number - 1) * pc::kBiosSectorBytes,
                                                  pc::kBiosSectorBytes);
    track.status.push_back(ReadSector(cylinder, head, static_cast<uint8_t>(number), data));
  }
  return track;
}

void DiskReader::SeekAway(int cylinder) {
  std::array<uint8_t, pc::kBiosSectorBytes> ignored{};
  ReadSector(cylinder, 0, 1, ignored);
}

// A sector is there when it reads, even with a data error.
bool DiskReader::SectorThere(int cylinder, int head, uint8_t number, pc::DataRate rate) {
  std::array<uint8_t, pc::kBiosSectorBytes> data{};
  const uint8_t got = medium_->ReadSector(cylinder, head, number, rate, data);
  return got == status::kOk || got == status::kCrcError;
}

bool DiskReader::TrackUnformatted(int cylinder, int head) {
  return medium_->SectorsOnTrack(cylinder, head).value_or(1) == 0;
}

bool DiskReader::TrackThere(int cylinder, int head, pc::DataRate rate) {
  return !TrackUnformatted(cylinder, head) &&
         std::any_of(kProbeSectors.begin(), kProbeSectors.end(),
                     [&](uint8_t number) { return SectorThere(cylinder, head, number, rate); });
}

// The track of the first that reads at `rate` of the probe's sectors [from, to), counted
// track by track; a track an image tells unformatted costs no read.
std::optional<std::pair<int, int>> DiskReader::ProbeAt(pc::DataRate rate, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const auto [cylinder, head] = kProbeTracks[i / kProbeSectors.size()];
    const uint8_t number = kProbeSectors[i % kProbeSectors.size()];
    if (!TrackUnformatted(cylinder, head) && SectorThere(cylinder, head, number, rate)) return std::pair{cylinder, head};
  }
  return std::nullopt;
}

// A failing disk may have lost its first sectors, so when sector 1 of 0/0 reads at no rate
// a few more are asked for. Every read here is a read of the disk, and a marginal one
// counts it as one of its tries, as a real failing disk is read once more by each: the
// probe stops at the first sector that answers, so a disk whose first sector reads costs
// what it always did, one read a rate tried.
bool DiskReader::FindShape(std::string* error) {
  DiskShape shape;
  // 1 Mbps last: a drive that cannot select it may read a double-density disk at it.
  const std::array<pc::DataRate, 3> rates = {pc::DataRate::k500kbps, pc::DataRate::k300kbps, pc::DataRate::k1000kbps};
  const size_t probes = kProbeTracks.size() * kProbeSectors.size();
  std::optional<std::pair<int, int>> home;  // the track the shape is read from
  for (auto [from, to] : {std::pair<size_t, size_t>{0, 1}, {1, probes}})
    for (size_t r = 0; r < rates.size() && !home; ++r)
      if ((home = ProbeAt(rates[r], from, to))) shape.rate = rates[r];
  if (!home) {
    *error = "no sector 1 to 3 on cylinders 0 and 1 can be read";
    return false;
  }
  const int cylinder = home->first, head = home->second;
  // An image tells the sectors of its track; a device is asked for each count there can be.
  shape.sectors = medium_->SectorsOnTrack(cylinder, head).value_or(1);
  if (!medium_->SectorsOnTrack(cylinder, head)) {
    auto most = std::find_if(kSectorCounts.begin(), kSectorCounts.end(),
                             [&](uint8_t count) { return SectorThere(cylinder, head, count, shape.rate); });
    if (most != kSectorCounts.end()) shape.sectors = *most;
    // A controller may answer for sectors past a track's last (an emulated one takes them
    // for the end of the cylinder): a DOS disk's own word on its tracks caps the probe, and
    // without one a track holds no more than the copier's types have at its rate (every
    // layout past them, DMF among them, is a DOS disk that says so).
    std::array<uint8_t, pc::kBiosSectorBytes> boot{};
    std::optional<uint8_t> told;
    if (medium_->ReadSector(0, 0, 1, shape.rate, boot) == status::kOk) told = BootSectorTrackSectors(boot);
    const int cap = told ? *told : shape.rate == pc::DataRate::k500kbps ? 18 : shape.rate == pc::DataRate::k1000kbps ? 36 : 9;
    shape.sectors = std::min(shape.sectors, cap);
  }
  shape.heads = head == 1 || TrackThere(cylinder, 1, shape.rate) ? 2 : 1;
  shape_ = shape;
  shape_.cylinders = FindCylinders();
  return true;
}

int DiskReader::FindCylinders() {
  // An image tells its tracks; a device is asked at the last cylinder of each size a
  // diskette has.
  if (medium_->SectorsOnTrack(0, 0)) {
    int cylinders = 1;
    for (int cylinder = 1; cylinder < kMostCylinders; ++cylinder)
      if (medium_->SectorsOnTrack(cylinder, 0).value_or(0) > 0) cylinders = cylinder + 1;
    return cylinders;
  }
  for (int cylinders : {82, 80})
    if (SectorThere(cylinders - 1, 0, 1, shape_.rate)) return cylinders;
  return 40;
}

}  // namespace app::disk_tools
