#include "app/disk_tools/compared_disk.h"

#include <algorithm>
#include <filesystem>

#include "app/disk_tools/image_summary.h"
#include "pc/disk/disk_opener.h"
#include "pc/host/host_read.h"
#include "pc/host/printable.h"

namespace app::disk_tools {

namespace {

namespace status = pc::disk_status;

constexpr size_t kSector = pc::kBiosSectorBytes;

// The copier's image file at a path a drive's options could go with, or nothing; never a
// device, which is read as a disk.
std::optional<std::vector<uint8_t>> TdFileAt(const std::string& path) {
  if (pc::NotReadableAsFile(path, false)) return std::nullopt;
  std::string ignored;
  std::optional<std::vector<uint8_t>> bytes = pc::ReadHostFile(path, {pc::kMostImageFileBytes, false}, &ignored);
  if (!bytes || !jobs::ReadTdFile(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<ComparedDisk> ComparedDisk::Open(const std::string& operand, std::string* error,
                                               std::optional<DiskShape> shape) {
  std::optional<pc::DiskSpec> parsed = pc::ParseDiskWords(operand, error);
  if (!parsed) return std::nullopt;
  if (parsed->new_disk || !parsed->format.empty()) {
    *error = pc::Quoted(operand) + ": a disk to read takes no ,new and no ,format=";
    return std::nullopt;
  }
  return Open(*parsed, error, shape);
}

std::optional<ComparedDisk> ComparedDisk::Open(const pc::DiskSpec& disk, std::string* error,
                                               std::optional<DiskShape> shape) {
  if (std::optional<std::vector<uint8_t>> bytes = TdFileAt(disk.path)) {
    if (disk.kind != pc::DiskSpec::Kind::kFromDisk || !disk.faults.empty()) {
      *error = pc::Quoted(disk.path) + " is an image file the copier wrote, not a disk: it takes no ,kind= or ,faults=";
      return std::nullopt;
    }
    return OfTdFile(std::move(*bytes));
  }
  std::error_code ignored;
  if (!std::filesystem::exists(disk.path, ignored)) {
    *error = pc::MissingDiskMessage(disk.path, false);  // a disk to read, never one to make
    return std::nullopt;
  }
  std::optional<DiskReader> reader = DiskReader::Open(disk, error, shape);
  if (!reader) return std::nullopt;
  ComparedDisk compared;
  compared.shape_ = reader->shape();
  compared.form_ = reader->form();
  compared.five_inch_ = reader->five_inch();
  compared.reader_ = std::move(reader);
  return compared;
}

std::optional<ComparedDisk> ComparedDisk::OfTdFile(std::vector<uint8_t> bytes) {
  ComparedDisk compared;
  compared.td_bytes_ = std::move(bytes);
  compared.td_ = jobs::ReadTdFile(compared.td_bytes_);
  const std::string& type = compared.td_->type;
  const bool high_density = type == "1.2M" || type == "1.4M";
  // The rate a drive finds such a disk at, so that the shapes of one disk in two forms agree.
  compared.shape_ = {compared.td_->cylinders, 2, compared.td_->sectors,
                     high_density ? pc::DataRate::k500kbps : pc::DataRate::k300kbps};
  compared.form_ = "Trackdup image file (TD)";
  compared.five_inch_ = type == "1.2M" || type == "360K";
  return compared;
}

std::string ComparedDisk::type() const {
  if (td_) return td_->type;
  const int kbps = shape_.rate == pc::DataRate::k500kbps ? 500 : shape_.rate == pc::DataRate::k300kbps ? 300 : 250;
  return TypeOf({shape_.sectors, kSector, kbps, false}, five_inch_);
}

ComparedTrack ComparedDisk::ReadTrack(int cylinder, int head) {
  return td_ ? ReadTdTrack(cylinder, head) : ReadDriveTrack(cylinder, head);
}

// A track the file's map says was never read, or that the file does not reach, is none.
ComparedTrack ComparedDisk::ReadTdTrack(int cylinder, int head) {
  const size_t sectors = static_cast<size_t>(shape_.sectors);
  ComparedTrack track;
  track.read.data.assign(sectors * kSector, 0);
  track.read.status.assign(sectors, status::kOk);
  track.missing.assign(sectors, false);
  const bool mapped = cylinder < td_->cylinders && td_->map[head][cylinder] != ' ';
  std::span<const uint8_t> data = mapped ? td_->TrackSectors(cylinder, head) : std::span<const uint8_t>();
  if (data.empty()) {
    track.read.status.assign(sectors, status::kSectorNotFound);
    track.missing.assign(sectors, true);
  }
  std::copy(data.begin(), data.end(), track.read.data.begin());
  sector_reads_ += sectors;
  return track;
}

// In runs of sectors: a run stops at the first sector that does not read, which keeps its
// status, and the next run starts after it.
ComparedTrack ComparedDisk::ReadDriveTrack(int cylinder, int head) {
  const int sectors = shape_.sectors;
  pc::DiskMedium& medium = reader_->medium();
  ComparedTrack track;
  track.read.data.assign(static_cast<size_t>(sectors) * kSector, 0);
  track.read.status.assign(static_cast<size_t>(sectors), status::kOk);
  track.missing.assign(static_cast<size_t>(sectors), false);
  // An image knows its sectors: one it cannot find is not on it, where a device could not read it.
  const bool image_knows = medium.SectorsOnTrack(cylinder, head).has_value();
  int first = 1;
  while (first <= sectors) {
    std::span<uint8_t> data(track.read.data.data() + (first - 1) * kSector, (sectors - first + 1) * kSector);
    size_t done = 0;
    const uint8_t got = medium.ReadSectors(cylinder, head, static_cast<uint8_t>(first), shape_.rate, data, &done);
    first += static_cast<int>(done);
    sector_reads_ += done;
    if (first > sectors) break;
    ++sector_reads_;
    const size_t at = static_cast<size_t>(first - 1);
    track.read.status[at] = got;
    track.missing[at] = image_knows && (got == status::kSectorNotFound || got == status::kAddressMarkNotFound);
    ++first;
  }
  return track;
}

}  // namespace app::disk_tools
