// What a diskette drive needs of the disk in it, whatever holds the disk (an image file
// loaded into memory, or a drive of the host reached through its Linux driver).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pc/disk/disk_image.h"
#include "pc/disk/host_image_file.h"

namespace pc {

// BIOS diskette status codes (AH after INT 13h).
namespace disk_status {
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kBadCommand = 0x01;
constexpr uint8_t kAddressMarkNotFound = 0x02;
constexpr uint8_t kWriteProtected = 0x03;
constexpr uint8_t kSectorNotFound = 0x04;
constexpr uint8_t kDiskChanged = 0x06;  // the drive's change line: the first request after a new disk
constexpr uint8_t kCrcError = 0x10;
constexpr uint8_t kControllerFailure = 0x20;
constexpr uint8_t kSeekFailed = 0x40;
constexpr uint8_t kTimeOut = 0x80;
}  // namespace disk_status

constexpr size_t kBiosSectorBytes = 512;  // size code 2, the only size the BIOS asks for
constexpr uint8_t kFormatFiller = 0xF6;

// A double-density controller setting reads tracks at 250 and 300 kbps alike; 1 Mbps
// tracks are read at 1 Mbps only.
constexpr bool RateReadable(DataRate recorded, DataRate selected) {
  if (recorded == DataRate::k1000kbps || selected == DataRate::k1000kbps) return recorded == selected;
  return (recorded == DataRate::k500kbps) == (selected == DataRate::k500kbps);
}

enum class SaveOutcome { kSaved, kSavedElsewhere, kFailed };

struct SectorAddress {
  uint8_t cylinder = 0, head = 0, number = 0, size_code = 2;
};

class DiskMedium {
 public:
  virtual ~DiskMedium() = default;

  // Status codes of disk_status. Read fills `data` also when the sector has a CRC error.
  virtual uint8_t ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                             std::span<uint8_t, kBiosSectorBytes> data) = 0;
  virtual uint8_t WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                              std::span<const uint8_t, kBiosSectorBytes> data) = 0;
  // A run of sectors of one track from `first`, back to back in `data`: `done` of them came
  // across, and the status is that of the first that did not (a sector with a CRC error is
  // in `data` too). Sector by sector unless the medium moves a run at once.
  virtual uint8_t ReadSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<uint8_t> data,
                              size_t* done);
  virtual uint8_t WriteSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<const uint8_t> data,
                               size_t* done);
  // Lays down these address fields, data filled with kFormatFiller, at `rate`.
  virtual uint8_t FormatTrack(int cylinder, int head, DataRate rate,
                              std::span<const SectorAddress> sectors) = 0;

  // Puts what was written since the last save on the host (nothing when nothing was).
  // kSavedElsewhere and kFailed come with a message: where the disk went instead, or why
  // it could not be saved (what was written is then kept for the next try).
  virtual SaveOutcome Save(std::string* message) = 0;

  // Records that the sector written there does not hold its source's data: with a CRC
  // error (the data as it was read) or as unreadable, where the medium's form keeps such
  // marks (ImageDisk does, a raw image or a drive cannot); others leave it as it is.
  virtual void MarkUnread(int /*cylinder*/, int /*head*/, uint8_t /*number*/, bool /*crc_error*/) {}

  // The sectors whose address fields the track holds (0 when unformatted), where the medium
  // can tell.
  virtual std::optional<int> SectorsOnTrack(int /*cylinder*/, int /*head*/) { return std::nullopt; }

  // The disk's file changed on the host while it was being read, so the medium reads as no
  // disk from then on (time-out) rather than give tracks of two disks.
  virtual bool changed_while_read() const { return false; }
  // A drive of the host whose disk was changed or taken out during the run, whose device
  // went away, or whose driver stopped answering reads as no disk from then on too; this
  // tells why, in a sentence after the drive's letter ("" while it serves).
  virtual std::string gone_reason() const { return {}; }

  // A medium saved to a file can digest its saves for a report and tell the last one.
  virtual void DigestSaves() {}
  virtual std::optional<HostImageFile::SavedFile> last_save() const { return std::nullopt; }
};

}  // namespace pc
