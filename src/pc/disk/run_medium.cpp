/*
 * Reduces the four sector calls to one Move, which the derived class supplies. Move gets the run
 * and a callback that reads or writes device() at a byte offset, using the matching slice of the
 * caller's buffer.
 */
#include "pc/disk/run_medium.h"

namespace pc {

uint8_t RunMedium::ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                              std::span<uint8_t, kBiosSectorBytes> data) {
  size_t done;
  return ReadSectors(cylinder, head, number, rate, data, &done);
}

uint8_t RunMedium::WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                               std::span<const uint8_t, kBiosSectorBytes> data) {
  size_t done;
  return WriteSectors(cylinder, head, number, rate, data, &done);
}

uint8_t RunMedium::ReadSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<uint8_t> data,
                               size_t* done) {
  // The division rounds down, so a tail shorter than a sector is not moved.
  return Move({cylinder, head, first, data.size() / kBiosSectorBytes}, rate, false,
              [&](uint64_t offset, size_t from, size_t count) {
                // `from` counts from the start of the run, not of the track: from 2 with count 1
                // is bytes 1024 to 1535 of the buffer.
                return device().ReadAt(offset, data.subspan(from * kBiosSectorBytes, count * kBiosSectorBytes));
              },
              done);
}

uint8_t RunMedium::WriteSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<const uint8_t> data,
                                size_t* done) {
  return Move({cylinder, head, first, data.size() / kBiosSectorBytes}, rate, true,
              [&](uint64_t offset, size_t from, size_t count) {
                return device().WriteAt(offset, data.subspan(from * kBiosSectorBytes, count * kBiosSectorBytes));
              },
              done);
}

uint8_t RunMedium::Gone(const std::string& reason) {
  // An empty gone_ is what marks the disk as present, so the reason must not be empty.
  if (gone_.empty()) gone_ = reason;
  return disk_status::kTimeOut;
}

}  // namespace pc
