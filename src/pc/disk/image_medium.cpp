#include "pc/disk/image_medium.h"

#include <algorithm>
#include <utility>

#include "pc/disk/imagedisk_format.h"

namespace pc {

ImageMedium::ImageMedium(HostImageFile file, DiskImage disk, ImageForm form,
                         std::optional<RawGeometry> raw_geometry, bool five_inch)
    : file_(std::move(file)),
      disk_(std::move(disk)),
      form_(form),
      raw_geometry_(raw_geometry),
      five_inch_(five_inch) {}

DiskSector* ImageMedium::Locate(int cylinder, int head, uint8_t number, DataRate rate, uint8_t* status) {
  DiskTrack* track = disk_.Find(cylinder, head);
  if (!track || track->frequency_modulation || !RateReadable(track->rate, rate) || track->sectors.empty()) {
    *status = disk_status::kAddressMarkNotFound;
    return nullptr;
  }
  for (auto& s : track->sectors) {
    if (s.cylinder == cylinder && s.head == head && s.number == number && s.size_code == 2) {
      // An address field without a readable data field: the data mark is missing.
      *status = s.data.empty() ? disk_status::kAddressMarkNotFound : disk_status::kOk;
      return s.data.empty() ? nullptr : &s;
    }
  }
  *status = disk_status::kSectorNotFound;
  return nullptr;
}

uint8_t ImageMedium::ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                                std::span<uint8_t, kBiosSectorBytes> data) {
  uint8_t status;
  DiskSector* sector = Locate(cylinder, head, number, rate, &status);
  if (!sector) return status;
  std::copy_n(sector->data.begin(), kBiosSectorBytes, data.begin());
  return sector->crc_error ? disk_status::kCrcError : disk_status::kOk;
}

uint8_t ImageMedium::WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                                 std::span<const uint8_t, kBiosSectorBytes> data) {
  uint8_t status;
  DiskSector* sector = Locate(cylinder, head, number, rate, &status);
  if (!sector) return status;
  sector->data.assign(data.begin(), data.end());
  sector->crc_error = false;
  sector->deleted = false;
  changed_ = true;
  return disk_status::kOk;
}

bool ImageMedium::RawCanHold(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors,
                             const RawGeometry& geometry) const {
  if (cylinder >= geometry.cylinders || head >= geometry.heads ||
      static_cast<int>(sectors.size()) != geometry.sectors ||
      (rate == DataRate::k500kbps) != (geometry.rate == DataRate::k500kbps))
    return false;
  std::vector<int> numbers;
  for (const auto& s : sectors) {
    if (s.cylinder != cylinder || s.head != head || s.size_code != 2) return false;
    numbers.push_back(s.number);
  }
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != static_cast<int>(i) + 1) return false;
  return true;
}

uint8_t ImageMedium::FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) {
  if (form_ == ImageForm::kRaw) {
    // A raw file has room for its one geometry only.
    std::optional<RawGeometry> geometry =
        raw_geometry_ ? raw_geometry_ : RawGeometryForTrack(static_cast<int>(sectors.size()), rate, five_inch_);
    if (!geometry || !RawCanHold(cylinder, head, rate, sectors, *geometry)) return disk_status::kControllerFailure;
    raw_geometry_ = geometry;
  }
  DiskTrack track;
  track.rate = rate;
  for (const auto& address : sectors) {
    DiskSector sector;
    sector.cylinder = address.cylinder;
    sector.head = address.head;
    sector.number = address.number;
    sector.size_code = std::min<uint8_t>(address.size_code, 6);
    sector.data.assign(SectorBytes(sector.size_code), kFormatFiller);
    track.sectors.push_back(std::move(sector));
  }
  disk_.tracks[{cylinder, head}] = std::move(track);
  changed_ = true;
  return disk_status::kOk;
}

SaveOutcome ImageMedium::Save(std::string* message) {
  if (!changed_) return SaveOutcome::kSaved;
  std::vector<uint8_t> bytes =
      form_ == ImageForm::kRaw ? SerializeRaw(disk_, *raw_geometry_) : SerializeImd(disk_);
  std::optional<HostImageFile::Saved> saved = file_.Save(bytes, message);
  if (!saved) return SaveOutcome::kFailed;
  changed_ = false;
  return *saved == HostImageFile::Saved::kInPlace ? SaveOutcome::kSaved : SaveOutcome::kSavedElsewhere;
}

}  // namespace pc
