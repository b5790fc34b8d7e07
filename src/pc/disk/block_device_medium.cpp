#include "pc/disk/block_device_medium.h"

#include <linux/fs.h>

#include <cerrno>
#include <vector>

#include "pc/disk/floppy_parameters.h"
#include "pc/host/printable.h"

namespace pc {

BlockDeviceMedium::BlockDeviceMedium(std::string path, std::unique_ptr<DeviceCalls> device, const RawGeometry& geometry)
    : path_(std::move(path)), device_(std::move(device)), geometry_(geometry) {}

uint8_t BlockDeviceMedium::AfterFailure(int error) {
  // A device unplugged fails with ENODEV, or with EIO and short reads while the kernel takes
  // it down, by which time it tells no size or another one; a bad sector leaves the size.
  bool went_away = error == ENODEV || error == ENXIO || error == ENOMEDIUM;
  if (!went_away && error == EIO) {
    uint64_t bytes = 0;
    int result = device_->Control(BLKGETSIZE64, &bytes);
    went_away = result == -ENODEV || result == -ENXIO || (result == 0 && bytes != geometry_.Bytes());
  }
  if (error == ETIMEDOUT)
    return Gone(Quoted(path_) + ": the device did not answer in " + std::to_string(kDeviceTimeLimit.count()) +
                " s; from then on the drive took it for a disk taken out");
  if (went_away)
    return Gone(Quoted(path_) + " went away during the run; from then on the drive took it for a disk taken out,"
                                " so that nothing is written from a disk read in part");
  return StatusOfDeviceError(error);
}

uint8_t BlockDeviceMedium::Move(const TrackRun& run, DataRate rate, bool, const SectorTransfer& transfer,
                                size_t* done) {
  *done = 0;
  if (gone()) return disk_status::kTimeOut;
  // At the other density the drive finds nothing on the disk.
  if (!RateReadable(geometry_.rate, rate)) return run.sectors ? disk_status::kSectorNotFound : disk_status::kOk;
  // A USB drive resets itself: a retry is only another try.
  return MoveTrackRun(geometry_, run, transfer, [] {}, [this](int error) { return AfterFailure(error); }, done);
}

uint8_t BlockDeviceMedium::FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) {
  if (gone()) return disk_status::kTimeOut;
  if (!RateReadable(geometry_.rate, rate) || cylinder >= geometry_.cylinders ||
      !IsStandardTrack(sectors, geometry_, cylinder, head))
    return disk_status::kBadCommand;
  std::vector<uint8_t> filler(sectors.size() * kBiosSectorBytes, kFormatFiller);
  size_t done;
  return WriteSectors(cylinder, head, 1, rate, filler, &done);
}

}  // namespace pc
