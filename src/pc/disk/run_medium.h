// A medium on a host device that moves a run of sectors in one call (a host drive): a
// single sector is a run of one.
#pragma once
#include "pc/disk/device_calls.h"
#include "pc/disk/disk_medium.h"
#include "pc/disk/sector_run.h"

namespace pc {

class RunMedium : public DiskMedium {
 public:
  uint8_t ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                     std::span<uint8_t, kBiosSectorBytes> data) final;
  uint8_t WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                      std::span<const uint8_t, kBiosSectorBytes> data) final;
  uint8_t ReadSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<uint8_t> data,
                      size_t* done) final;
  uint8_t WriteSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<const uint8_t> data,
                       size_t* done) final;
  // Every write reaches the device at once: nothing waits to be saved.
  SaveOutcome Save(std::string*) override { return SaveOutcome::kSaved; }
  std::string gone_reason() const final { return gone_; }

 protected:
  virtual DeviceCalls& device() = 0;
  // Moves the run at `rate` with `transfer`, which reads or writes the device.
  virtual uint8_t Move(const TrackRun& run, DataRate rate, bool writing, const SectorTransfer& transfer,
                       size_t* done) = 0;
  // From now on the medium reads as no disk, for this reason (the first one given stays): 80h.
  uint8_t Gone(const std::string& reason);
  bool gone() const { return !gone_.empty(); }

 private:
  std::string gone_;
};

}  // namespace pc
