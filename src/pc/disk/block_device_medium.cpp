#include "pc/disk/block_device_medium.h"

#include <vector>

#include "pc/disk/floppy_parameters.h"

namespace pc {

BlockDeviceMedium::BlockDeviceMedium(std::unique_ptr<DeviceCalls> device, const RawGeometry& geometry)
    : device_(std::move(device)), geometry_(geometry) {}

uint8_t BlockDeviceMedium::Move(const TrackRun& run, DataRate rate, bool, const SectorTransfer& transfer,
                                size_t* done) {
  *done = 0;
  // At the other density the drive finds nothing on the disk.
  if (!RateReadable(geometry_.rate, rate)) return run.sectors ? disk_status::kSectorNotFound : disk_status::kOk;
  // A USB drive resets itself: a retry is only another try.
  return MoveTrackRun(geometry_, run, transfer, [] {}, StatusOfDeviceError, done);
}

uint8_t BlockDeviceMedium::FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) {
  if (!RateReadable(geometry_.rate, rate) || cylinder >= geometry_.cylinders ||
      !IsStandardTrack(sectors, geometry_, cylinder, head))
    return disk_status::kBadCommand;
  std::vector<uint8_t> filler(sectors.size() * kBiosSectorBytes, kFormatFiller);
  size_t done;
  return WriteSectors(cylinder, head, 1, rate, filler, &done);
}

}  // namespace pc
