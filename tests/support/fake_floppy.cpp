#include "support/fake_floppy.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/disk/floppy_parameters.h"
#include "support/disk_fixtures.h"

namespace fixtures {

namespace {

bool High(unsigned char rate) { return (rate & 3) == 0; }

class FakeFloppyDevice : public pc::DeviceCalls {
 public:
  FakeFloppyDevice(FakeFloppy& drive, bool writable) : drive_(drive), writable_(writable) {}

  int Control(unsigned long request, void* argument) override {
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
        drive_.calls.back().parameters = *drive_.parameters;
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
    long error = Check(offset, data.size());
    if (error) return error;
    std::memcpy(data.data(), drive_.disk.data() + offset, data.size());
    return static_cast<long>(data.size());
  }
  long WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    drive_.calls.push_back({FakeFloppy::kWrite, offset, {}});
    if (drive_.hangs) return -ETIMEDOUT;
    if (!writable_) return -EBADF;
    if (!drive_.writable) return -EIO;
    long error = Check(offset, data.size());
    if (error) return error;
    std::memcpy(drive_.disk.data() + offset, data.data(), data.size());
    return static_cast<long>(data.size());
  }

 private:
  // The disk is read in its own format only: other parameters reach nothing.
  long Check(uint64_t offset, size_t bytes) const {
    if (!drive_.present || drive_.changed) return -EIO;
    if (!drive_.parameters) return -EIO;
    if (High(drive_.parameters->rate) != (drive_.disk_geometry.rate == pc::DataRate::k500kbps)) return -EAGAIN;
    if (drive_.parameters->sect != static_cast<unsigned>(drive_.disk_geometry.sectors)) return -EIO;
    if (offset + bytes > drive_.disk.size()) return -EIO;
    return 0;
  }
  int Format(const format_descr& track) {
    if (!drive_.writable) return -EIO;
    if (!drive_.parameters || track.track >= drive_.parameters->track) return -EINVAL;
    size_t bytes = drive_.parameters->sect * 512;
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
  for (int c = 0; c < geometry.cylinders; ++c)
    for (int h = 0; h < geometry.heads; ++h)
      for (int s = 1; s <= geometry.sectors; ++s) {
        std::vector<uint8_t> sector = PatternSector(c, h, s);
        disk.insert(disk.end(), sector.begin(), sector.end());
      }
}

std::unique_ptr<pc::DeviceCalls> FakeFloppy::Open(int flags, int* error) {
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
    if (changed && keep_data >= 0) parameters.reset();
    changed = false;
    if (!parameters) parameters = pc::ParametersFor(pc::DriveKindOfCmos(cmos), disk_geometry.rate);
  }
  return std::make_unique<FakeFloppyDevice>(*this, for_writing);
}

size_t FakeFloppy::CountOf(unsigned long request) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.request == request; }));
}

}  // namespace fixtures
