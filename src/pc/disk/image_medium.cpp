#include "pc/disk/image_medium.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "pc/disk/imagedisk_format.h"
#include "pc/host/printable.h"

namespace pc {

ImageMedium::ImageMedium(HostImageFile file, const ImageForm& form, ImageContent content, bool five_inch)
    : file_(std::move(file)),
      disk_(std::move(content.disk)),
      form_(&form),
      raw_geometry_(content.geometry),
      five_inch_(five_inch),
      on_file_(content.on_file) {
  // A file written moments ago could be rewritten on the host within the same file time:
  // only its bytes, read now, would tell.
  if (on_file_ && !file_.settled()) HoldInMemory();
}

DiskTrack* ImageMedium::TrackAt(int cylinder, int head) {
  if (!on_file_) return disk_.Find(cylinder, head);
  const TrackAddress where{cylinder, head};
  if (file_track_at_ == where) return &file_track_;
  file_track_at_.reset();
  if (changed_while_read_ || cylinder < 0 || cylinder >= raw_geometry_->cylinders || head < 0 ||
      head >= raw_geometry_->heads)
    return nullptr;
  file_track_ = RawTrack(*raw_geometry_, where);
  const bool read = file_.ReadAt(RawTrackOffset(*raw_geometry_, where), file_track_.data);
  // Looked at after the read: a rewrite on the host moves the file's time before its bytes.
  // A track of the new file beside those read before would be a mix of two disks.
  if (file_.ChangedSinceLoaded()) changed_while_read_ = true;
  if (!read || changed_while_read_) return nullptr;
  read_from_file_ = true;
  file_track_at_ = where;
  return &file_track_;
}

bool ImageMedium::HoldInMemory() {
  if (!on_file_) return true;
  if (changed_while_read_ || (read_from_file_ && file_.ChangedSinceLoaded())) {
    changed_while_read_ = true;
    return false;
  }
  DiskImage disk = RawDisk(*raw_geometry_);
  std::string ignored;  // the write fails: the program sees that on the disk, as on a real one
  if (!file_.Read(RawFileTracks(disk), &ignored)) return false;
  disk_ = std::move(disk);
  on_file_ = false;
  file_track_ = {};
  file_track_at_.reset();
  return true;
}

std::optional<int> ImageMedium::SectorsOnTrack(int cylinder, int head) {
  if (on_file_)  // nothing written yet: the file's own geometry
    return cylinder < raw_geometry_->cylinders && head < raw_geometry_->heads ? raw_geometry_->sectors : 0;
  const DiskTrack* track = disk_.Find(cylinder, head);
  return track ? static_cast<int>(track->sectors.size()) : 0;
}

uint8_t ImageMedium::RefusedChangeStatus() const {
  return changed_while_read_ ? disk_status::kTimeOut : disk_status::kControllerFailure;
}

std::optional<ImageMedium::Found> ImageMedium::Locate(int cylinder, int head, uint8_t number, DataRate rate,
                                                      uint8_t* status) {
  DiskTrack* track = TrackAt(cylinder, head);
  if (!track || track->frequency_modulation || !RateReadable(track->rate, rate) || track->sectors.empty()) {
    *status = changed_while_read_ ? disk_status::kTimeOut : disk_status::kAddressMarkNotFound;
    return std::nullopt;
  }
  for (size_t i = 0; i < track->sectors.size(); ++i) {
    DiskSector& s = track->sectors[i];
    if (s.cylinder == cylinder && s.head == head && s.number == number && s.size_code == 2) {
      // An address field without a readable data field: the data mark is missing.
      *status = s.readable ? disk_status::kOk : disk_status::kAddressMarkNotFound;
      if (!s.readable) return std::nullopt;
      return Found{s, track->SectorData(i)};
    }
  }
  *status = disk_status::kSectorNotFound;
  return std::nullopt;
}

uint8_t ImageMedium::ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                                std::span<uint8_t, kBiosSectorBytes> data) {
  uint8_t status;
  std::optional<Found> found = Locate(cylinder, head, number, rate, &status);
  if (!found) return status;
  std::copy_n(found->data.begin(), kBiosSectorBytes, data.begin());
  return found->sector.crc_error ? disk_status::kCrcError : disk_status::kOk;
}

uint8_t ImageMedium::WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                                 std::span<const uint8_t, kBiosSectorBytes> data) {
  if (!HoldInMemory()) return RefusedChangeStatus();
  uint8_t status;
  std::optional<Found> found = Locate(cylinder, head, number, rate, &status);
  if (!found) return status;
  std::copy(data.begin(), data.end(), found->data.begin());
  found->sector.crc_error = false;
  found->sector.deleted = false;
  changed_ = true;
  return disk_status::kOk;
}

void ImageMedium::MarkUnread(int cylinder, int head, uint8_t number, bool crc_error) {
  if (on_file_) return;  // nothing was written to the disk
  DiskTrack* track = TrackAt(cylinder, head);
  if (!track) return;
  for (DiskSector& sector : track->sectors) {
    if (sector.cylinder != cylinder || sector.head != head || sector.number != number) continue;
    sector.crc_error = crc_error;
    sector.readable = crc_error;
    changed_ = true;
  }
}

uint8_t ImageMedium::FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) {
  if (!HoldInMemory()) return RefusedChangeStatus();
  DiskTrack track;
  track.rate = rate;
  size_t track_bytes = 0;
  for (const auto& address : sectors) track_bytes += SectorBytes(std::min<uint8_t>(address.size_code, 6));
  track.data.reserve(track_bytes);
  for (const auto& address : sectors) {
    std::span<uint8_t> data = track.AddSector(
        {address.cylinder, address.head, address.number, std::min<uint8_t>(address.size_code, 6)});
    std::fill(data.begin(), data.end(), kFormatFiller);
  }
  if (form_->one_geometry) {
    // The first track formatted in another geometry is a reformat, as on a real drive: the
    // disk is laid out afresh in it, every other track unformatted until it is formatted.
    std::optional<RawGeometry> geometry = RawGeometryForTrack(static_cast<int>(sectors.size()), rate, five_inch_);
    bool fits = geometry && RawHoldsTrack(track, {cylinder, head}, *geometry);
    bool reformat = fits && raw_geometry_ && cylinder == 0 && head == 0 && *geometry != *raw_geometry_;
    if (reformat) disk_.tracks.clear();
    if (fits && (reformat || !raw_geometry_)) raw_geometry_ = geometry;
  }
  disk_.tracks[{cylinder, head}] = std::move(track);
  changed_ = true;
  return disk_status::kOk;
}

SaveOutcome ImageMedium::SaveAsImageDiskBeside(const std::string& why, std::string* message) {
  std::string kept = file_.path();
  if (!file_.SaveBeside(SerializeImd(disk_), ".imd", message)) return SaveOutcome::kFailed;
  form_ = &ImageDiskForm();
  changed_ = false;
  // A new disk's file was never made: there is nothing "kept" to speak of.
  std::error_code ignored;
  const bool on_host = std::filesystem::exists(std::filesystem::symlink_status(kept, ignored));
  *message = why + "; " + Quoted(kept) + (on_host ? " is kept as it was" : " is not made") +
             " and the disk is saved as ImageDisk to " + Quoted(*message);
  return SaveOutcome::kSavedElsewhere;
}

SaveOutcome ImageMedium::Save(std::string* message) {
  if (!changed_) return SaveOutcome::kSaved;
  std::string why;
  std::optional<ImageBytes> bytes = form_->save(*form_, disk_, raw_geometry_, &why);
  if (!bytes) return SaveAsImageDiskBeside(Quoted(file_.path()) + ": " + why, message);
  std::optional<HostImageFile::Saved> saved = file_.Save(bytes->AsPieces(), message);
  if (!saved) return SaveOutcome::kFailed;
  changed_ = false;
  return *saved == HostImageFile::Saved::kInPlace ? SaveOutcome::kSaved : SaveOutcome::kSavedElsewhere;
}

}  // namespace pc
