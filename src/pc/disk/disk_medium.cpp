/*
 * Builds multi-sector transfers from a medium's single-sector calls, one after another, and stops
 * at the first status that is not kOk.
 */
#include "pc/disk/disk_medium.h"

namespace pc {

uint8_t DiskMedium::ReadSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<uint8_t> data,
                                size_t* done) {
  *done = 0;
  // Only whole sectors count: 1300 bytes make two, and the last 276 stay untouched.
  for (size_t i = 0; i < data.size() / kBiosSectorBytes; ++i) {
    std::span<uint8_t, kBiosSectorBytes> sector(data.data() + i * kBiosSectorBytes, kBiosSectorBytes);
    uint8_t status = ReadSector(cylinder, head, static_cast<uint8_t>(first + i), rate, sector);
    // Leaves before the count moves on, so a sector with a CRC error is not in it;
    // DisketteDrives::Serve adds that one itself.
    if (status != disk_status::kOk) return status;
    *done = i + 1;
  }
  return disk_status::kOk;
}

uint8_t DiskMedium::WriteSectors(int cylinder, int head, uint8_t first, DataRate rate,
                                 std::span<const uint8_t> data, size_t* done) {
  *done = 0;
  for (size_t i = 0; i < data.size() / kBiosSectorBytes; ++i) {
    std::span<const uint8_t, kBiosSectorBytes> sector(data.data() + i * kBiosSectorBytes, kBiosSectorBytes);
    uint8_t status = WriteSector(cylinder, head, static_cast<uint8_t>(first + i), rate, sector);
    if (status != disk_status::kOk) return status;
    *done = i + 1;
  }
  return disk_status::kOk;
}

}  // namespace pc
