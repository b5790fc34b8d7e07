/*
 * Imitates a Linux floppy drive in memory: opening, control requests, and reads and writes by
 * offset. FakeFloppy holds the disk's bytes, the parameters in force and a log of calls; the
 * devices it opens work on that shared state, so a change made through one is seen by the next. A
 * transfer needs parameters, set by a request or found by an open that waits for a disk, and no
 * disk change pending. Tests alter the drive's fields to bring about errors and then look at the
 * log.
 */
#include "support/fake_floppy.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/disk/disk_medium.h"
#include "pc/disk/floppy_parameters.h"
#include "support/disk_fixtures.h"

namespace fixtures {

namespace {

// Keeps a reference to the drive, which must outlive it. Whether it may write is fixed when it is
// opened, apart from the disk's own write protection.
class FakeFloppyDevice : public pc::DeviceCalls {
 public:
  FakeFloppyDevice(FakeFloppy& drive, bool writable) : drive_(drive), writable_(writable) {}

  int Control(unsigned long request, void* argument) override {
    // Logged before anything can fail, so a request that times out is counted too.
    drive_.calls.push_back({request, 0, {}});
    if (drive_.hangs) return -ETIMEDOUT;
    switch (request) {
      case FDGETMAXERRS: *static_cast<floppy_max_errors*>(argument) = drive_.max_errors; return 0;
      case FDSETMAXERRS: drive_.max_errors = *static_cast<floppy_max_errors*>(argument); return 0;
      case FDGETDRVPRM: static_cast<floppy_drive_params*>(argument)->cmos = static_cast<char>(drive_.cmos); return 0;
      case FDGETDRVSTAT:
      case FDPOLLDRVSTAT: {
        auto* state = static_cast<floppy_drive_struct*>(argument);
        state->keep_data = drive_.keep_data;
        // An empty drive reports a changed disk as well, even when no change is pending.
        state->flags = (drive_.changed || !drive_.present ? FD_DISK_CHANGED : 0) | (drive_.writable ? FD_DISK_WRITABLE : 0);
        return 0;
      }
      case FDGETPRM:
        if (!drive_.parameters) return -ENODEV;
        *static_cast<floppy_struct*>(argument) = *drive_.parameters;
        return 0;
      case FDSETPRM:
      case FDDEFPRM:
        drive_.parameters = *static_cast<floppy_struct*>(argument);
        // The last entry is the one logged at the top of this call; it keeps a copy of the
        // parameters, which later requests may replace.
        drive_.calls.back().parameters = *drive_.parameters;
        // The sign decides what a disk change does in Open: parameters given by FDSETPRM are
        // dropped, those given by FDDEFPRM (-1) survive.
        drive_.keep_data = request == FDSETPRM ? 1 : -1;
        return 0;
      case FDCLRPRM:
        drive_.parameters.reset();
        drive_.keep_data = 0;
        return 0;
      case FDFMTTRK: return Format(*static_cast<format_descr*>(argument));
      default: return 0;  // FDFLUSH, FDRESET
    }
  }
  long ReadAt(uint64_t offset, std::span<uint8_t> data) override {
    drive_.calls.push_back({FakeFloppy::kRead, offset, {}});
    if (drive_.hangs) return -ETIMEDOUT;
    std::vector<size_t> places;
    // Every sector is located before the first byte is copied, so a transfer that fails partway
    // through its range moves nothing.
    if (long error = Place(offset, data.size(), &places)) return error;
    for (size_t i = 0; i < places.size(); ++i) std::memcpy(data.data() + i * 512, drive_.disk.data() + places[i], 512);
    return static_cast<long>(data.size());
  }
  long WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    drive_.calls.push_back({FakeFloppy::kWrite, offset, {}});
    if (drive_.hangs) return -ETIMEDOUT;
    // A device opened for reading only fails first with -EBADF, whatever the disk; a
    // write-protected disk gives -EIO.
    if (!writable_) return -EBADF;
    if (!drive_.writable) return -EIO;
    std::vector<size_t> places;
    if (long error = Place(offset, data.size(), &places)) return error;
    for (size_t i = 0; i < places.size(); ++i) std::memcpy(drive_.disk.data() + places[i], data.data() + i * 512, 512);
    return static_cast<long>(data.size());
  }

 private:
  // Where each sector of a transfer lies on the disk: the parameters given place an offset
  // on a cylinder, side and sector, which the disk holds when its own track has them.
  long Place(uint64_t offset, size_t bytes, std::vector<size_t>* places) const {
    if (!drive_.present || drive_.changed) return -EIO;
    if (!drive_.parameters) return -EIO;
    // Parameters with a rate that cannot read this disk fail before any sector is looked for.
    if (!pc::RateReadable(drive_.disk_geometry.rate, pc::GeometryOf(*drive_.parameters).rate)) return -EAGAIN;
    const floppy_struct& p = *drive_.parameters;
    const pc::RawGeometry& g = drive_.disk_geometry;
    for (uint64_t index = offset / 512; index < (offset + bytes) / 512; ++index) {
      // The offset is split by the parameters, but the place is computed from the disk's own
      // geometry. With 9 sectors and 2 heads in the parameters, index 9 is sector 1 of side 1,
      // cylinder 0; on a disk of 18 sectors a track that lies at 18 * 512 = 9216.
      const uint64_t sector = index % p.sect + 1, side = index / p.sect % p.head, cylinder = index / p.sect / p.head;
      // With this switch on, a sector beyond the real track is not an error: the disk's first
      // sector answers for it.
      if (drive_.answers_past_track && cylinder < p.track && sector > uint64_t(g.sectors)) {
        places->push_back(0);
        continue;
      }
      if (cylinder >= p.track || sector > uint64_t(g.sectors) || side >= uint64_t(g.heads) ||
          cylinder >= uint64_t(g.cylinders))
        return -EIO;
      places->push_back(((cylinder * g.heads + side) * g.sectors + sector - 1) * 512);
    }
    return 0;
  }
  int Format(const format_descr& track) {
    if (!drive_.writable) return -EIO;
    if (!drive_.parameters || track.track >= drive_.parameters->track) return -EINVAL;
    size_t bytes = drive_.parameters->sect * 512;
    // The track's place and length follow the parameters in force: with 18 sectors and 2 heads,
    // track 1 head 0 starts at 2 * 9216 = 18432. The test below refuses a track that would end
    // past the disk.
    size_t at = (track.track * drive_.parameters->head + track.head) * bytes;
    if (at + bytes > drive_.disk.size()) return -EIO;
    std::fill_n(drive_.disk.begin() + static_cast<long>(at), bytes, uint8_t{0xF6});
    return 0;
  }

  FakeFloppy& drive_;
  bool writable_;
};

}  // namespace

FakeFloppy::FakeFloppy(int cmos_type, const pc::RawGeometry& geometry) : cmos(cmos_type), disk_geometry(geometry) {
  // Sectors are laid out in the order that the place of a transfer is computed from.
  for (int c = 0; c < geometry.cylinders; ++c)
    for (int h = 0; h < geometry.heads; ++h)
      for (int s = 1; s <= geometry.sectors; ++s) {
        std::vector<uint8_t> sector = PatternSector(c, h, s);
        disk.insert(disk.end(), sector.begin(), sector.end());
      }
}

std::unique_ptr<pc::DeviceCalls> FakeFloppy::Open(int flags, int* error) {
  // An open with O_NONBLOCK does not look at the disk: it is not logged, succeeds in an empty
  // drive and leaves a pending change as it is.
  bool waits_for_disk = !(flags & O_NONBLOCK);
  if (waits_for_disk) calls.push_back({kOpenForDisk, 0, {}});
  if (hangs) {
    *error = -ETIMEDOUT;
    return nullptr;
  }
  bool for_writing = (flags & O_ACCMODE) != O_RDONLY;
  if (waits_for_disk && !present) {
    *error = -ENXIO;
    return nullptr;
  }
  if (waits_for_disk && for_writing && !writable) {
    *error = -EROFS;
    return nullptr;
  }
  // Opening for a disk makes the driver look at it afresh and find its format.
  if (waits_for_disk) {
    // The change must be tested before it is cleared. Clearing it lets transfers through again.
    if (changed && keep_data >= 0) parameters.reset();
    changed = false;
    const pc::RawGeometry& g = disk_geometry;
    // Parameters still in force are kept even if they do not suit the disk. The cylinder and head
    // passed are the last ones, counted from 0: 79 and 1 for 80 cylinders and 2 heads.
    if (!parameters)
      parameters = pc::ParametersReaching(pc::DriveKindOfCmos(cmos), g.rate, g.cylinders - 1, g.heads - 1, g.sectors);
  }
  return std::make_unique<FakeFloppyDevice>(*this, for_writing);
}

// Reads, writes and opens that wait for a disk are logged under codes of their own, so they can be
// counted like control requests.
size_t FakeFloppy::CountOf(unsigned long request) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.request == request; }));
}

}  // namespace fixtures
