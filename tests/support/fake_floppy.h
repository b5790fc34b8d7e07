// A drive of the Linux floppy driver held in memory, answering DeviceCalls as the driver
// does: the parameter set given decides which sector an offset reaches, a disk of the other
// density is not read (EAGAIN), no disk fails the open (ENXIO) and every transfer (EIO), a
// hung driver every call (ETIMEDOUT, as the time limit makes it). Every
// call is kept, so a test can tell what the back end asked and a benchmark count it.
#pragma once
#include <linux/fd.h>

#include <memory>
#include <optional>
#include <vector>

#include "pc/disk/device_calls.h"
#include "pc/disk/raw_format.h"

namespace fixtures {

struct FakeFloppy {
  struct Call {
    unsigned long request = 0;  // 0 for a read, 1 for a write, 2 for an open that waits for the disk
    uint64_t offset = 0;
    floppy_struct parameters{};  // what FDSETPRM and FDDEFPRM gave
  };
  static constexpr unsigned long kRead = 0, kWrite = 1, kOpenForDisk = 2;

  int cmos = 4;                   // the drive's CMOS type: 4 is 1.44M
  pc::RawGeometry disk_geometry;  // the disk's own format
  std::vector<uint8_t> disk;      // its sectors in order
  bool present = true, writable = true, changed = false;
  bool hangs = false;  // every call, open included, times out as a driver that stopped answering
  // A sector past the disk's track reads without an error, with what the driver last had
  // in its buffer, as under QEMU, whose controller takes it for the end of the cylinder.
  bool answers_past_track = false;
  floppy_max_errors max_errors{3, 1, 2, 0, 2};  // the driver's defaults
  std::optional<floppy_struct> parameters;  // the driver's now
  int keep_data = 0;
  std::vector<Call> calls;

  // A disk of the format whose sectors hold the fixtures' pattern.
  FakeFloppy(int cmos, const pc::RawGeometry& geometry);
  // What FloppyDeviceMedium::Open takes: every descriptor is a view of this drive.
  std::unique_ptr<pc::DeviceCalls> Open(int flags, int* error);
  size_t CountOf(unsigned long request) const;
};

}  // namespace fixtures
