// A disk that reads badly, around any medium: sectors that fail their first reads or at a
// rate, weak sectors whose data change between reads, sectors that store other data than
// they are given. Every read or verify of a sector counts as one read of it, whether it
// is asked for alone or in a run; the sectors of a run after the first that fails are not
// reached, so they are not read. The outcome of a sector's n-th read depends only on the
// seed, the sector and n, so the same requests give the same results run after run.
#pragma once
#include <map>
#include <memory>

#include "pc/disk/disk_faults.h"
#include "pc/disk/disk_medium.h"

namespace pc {

class MarginalMedium : public DiskMedium {
 public:
  MarginalMedium(std::unique_ptr<DiskMedium> disk, DiskFaults faults);

  uint8_t ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                     std::span<uint8_t, kBiosSectorBytes> data) override;
  uint8_t WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                      std::span<const uint8_t, kBiosSectorBytes> data) override;
  uint8_t ReadSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<uint8_t> data,
                      size_t* done) override;
  uint8_t WriteSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<const uint8_t> data,
                       size_t* done) override;
  uint8_t FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) override;
  SaveOutcome Save(std::string* message) override;
  std::optional<int> SectorsOnTrack(int cylinder, int head) override;
  void MarkUnread(int cylinder, int head, uint8_t number, bool crc_error) override;
  bool changed_while_read() const override;

 private:
  struct Counts {
    uint64_t reads = 0, good_reads = 0, writes = 0;
  };
  // One read of the sector, whose data the disk gave with `status`: the status it ends with.
  uint8_t Reread(const DiskFaults::Place& place, uint8_t status, std::span<uint8_t, kBiosSectorBytes> data);

  std::unique_ptr<DiskMedium> disk_;
  DiskFaults faults_;
  std::map<DiskFaults::Place, Counts> counts_;
};

}  // namespace pc
