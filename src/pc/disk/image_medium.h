// A disk image file in a drive, held in memory from its first change and saved back only
// when changed. Until then a raw image is read from its file a track at a time, as the drive
// reaches it, so that a disk only read costs neither the time nor the memory of a copy.
#pragma once
#include <optional>
#include <string>

#include "pc/disk/disk_image.h"
#include "pc/disk/disk_medium.h"
#include "pc/disk/host_image_file.h"
#include "pc/disk/image_forms.h"
#include "pc/disk/raw_format.h"

namespace pc {

class ImageMedium : public DiskMedium {
 public:
  // The file as its form opened it. A raw image without geometry is a blank one: its first
  // formatted track fixes it.
  ImageMedium(HostImageFile file, const ImageForm& form, ImageContent content, bool five_inch);

  uint8_t ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                     std::span<uint8_t, kBiosSectorBytes> data) override;
  uint8_t WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                      std::span<const uint8_t, kBiosSectorBytes> data) override;
  uint8_t FormatTrack(int cylinder, int head, DataRate rate,
                      std::span<const SectorAddress> sectors) override;
  SaveOutcome Save(std::string* message) override;
  std::optional<int> SectorsOnTrack(int cylinder, int head) override;
  void MarkUnread(int cylinder, int head, uint8_t number, bool crc_error) override;
  bool changed_while_read() const override { return changed_while_read_; }
  void DigestSaves() override { file_.DigestSaves(); }
  std::optional<HostImageFile::SavedFile> last_save() const override { return file_.last_save(); }

 private:
  struct Found {
    DiskSector& sector;
    std::span<uint8_t> data;
  };
  // The sector the controller finds and its data field, or nothing with the status in *status.
  std::optional<Found> Locate(int cylinder, int head, uint8_t number, DataRate rate, uint8_t* status);
  // The track there; nothing when it is unformatted (or gone from a file cut short).
  DiskTrack* TrackAt(int cylinder, int head);
  // Before the first change: the whole file into memory. False when it can no longer be read,
  // or no longer holds the disk whose tracks were read from it.
  bool HoldInMemory();
  // The status of a write or format that HoldInMemory refused.
  uint8_t RefusedChangeStatus() const;
  // Leaves the file as it was and keeps the disk as ImageDisk beside it; `why` begins the message.
  SaveOutcome SaveAsImageDiskBeside(const std::string& why, std::string* message);

  HostImageFile file_;
  DiskImage disk_;
  const ImageForm* form_;
  std::optional<RawGeometry> raw_geometry_;
  bool five_inch_;
  bool changed_ = false;
  bool on_file_ = false;  // read from the file, track by track: nothing changed yet
  DiskTrack file_track_;  // the last track read from it
  std::optional<TrackAddress> file_track_at_;
  bool read_from_file_ = false;     // a track was read from the file, track by track
  bool changed_while_read_ = false;  // then the file changed on the host: the disk reads as gone
};

}  // namespace pc
