// A block device of a diskette's size (a USB floppy drive, a loop device): the sectors of
// the standard format its size gives, in order, read and written by their place. Such a
// drive formats only whole disks, in its own format, so a track is "formatted" by filling
// that format's sectors; any other layout is refused. A device that goes away (unplugged,
// its disk taken out) reads as no disk from then on, with the reason.
#pragma once
#include <memory>
#include <string>

#include "pc/disk/raw_format.h"
#include "pc/disk/run_medium.h"

namespace pc {

class BlockDeviceMedium : public RunMedium {
 public:
  BlockDeviceMedium(std::string path, std::unique_ptr<DeviceCalls> device, const RawGeometry& geometry);

  uint8_t FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) override;

 protected:
  DeviceCalls& device() override { return *device_; }
  uint8_t Move(const TrackRun& run, DataRate rate, bool writing, const SectorTransfer& transfer,
               size_t* done) override;

 private:
  // A call failed with `error`: the status, or 80h when the device is no longer the one opened.
  uint8_t AfterFailure(int error);

  std::string path_;
  std::unique_ptr<DeviceCalls> device_;
  RawGeometry geometry_;
};

}  // namespace pc
