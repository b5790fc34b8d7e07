// An internal drive (/dev/fdN) through the Linux floppy driver's block device, which works
// on every kernel: a request at a rate reads and writes with the parameter set of that
// format in this kind of drive (FDSETPRM, size included), a track is formatted with
// FDFMTTRK, and the driver's parameters are put back as they were when the medium goes.
// A disk put in is told once as a BIOS tells it (06h); an empty drive is not ready (80h).
// A disk changed or taken out while the run uses it, or a driver that stops answering,
// makes the drive read as empty from then on, with the reason, so a run never mixes two
// disks. The driver's own retries are cut to one try, so the run sees each failure at once.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pc/disk/device_calls.h"
#include "pc/disk/floppy_parameters.h"
#include "pc/disk/run_medium.h"
#include "pc/disk/sector_run.h"

namespace pc {

class FloppyDeviceMedium : public RunMedium {
 public:
  // Opens the drive with open(2)'s flags: -errno when it fails.
  using Opener = std::function<std::unique_ptr<DeviceCalls>(int flags, int* error)>;

  // Nothing and why when the driver has no such drive.
  static std::unique_ptr<FloppyDeviceMedium> Open(const std::string& path, Opener opener, std::string* error);
  ~FloppyDeviceMedium() override;

  FloppyDriveKind kind() const { return kind_; }
  bool empty() const { return empty_; }
  bool write_protected() const { return write_protected_; }

  uint8_t FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) override;
  // The program asks a person something: a disk changed from now on was changed when asked.
  SaveOutcome Save(std::string* message) override;

 protected:
  DeviceCalls& device() override { return *device_; }
  uint8_t Move(const TrackRun& run, DataRate rate, bool writing, const SectorTransfer& transfer,
               size_t* done) override;

 private:
  FloppyDeviceMedium(std::string path, Opener opener, std::unique_ptr<DeviceCalls> control, FloppyDriveKind kind);
  // Opens the drive as a program that needs the disk does, which makes the driver look at
  // it afresh; false when there is no disk.
  bool Reopen();
  // The parameters a request at `rate` moves `run` with (formats it, without a run): the
  // wider layout this disk was read in, else the first layout that reaches the run.
  std::optional<floppy_struct> ParametersForRun(DataRate rate, const TrackRun* run) const;
  // The drive holds a disk and has the parameters for the request at `rate` (for reading
  // and writing, of the disk's density): kOk and its geometry, or the status of the request.
  uint8_t Prepare(DataRate rate, const TrackRun* run, RawGeometry* geometry);
  // A call failed: a new disk or none is told as such, else the error as a status.
  uint8_t AfterFailure(int error, bool writing);
  uint8_t TimedOut();  // a call did not come back: gone, and the driver is put right at the end
  // The status of a request that moved `done` sectors with `status`.
  uint8_t Moved(uint8_t status, size_t done);
  // A write or format at `rate` failed with `status`: 80h and the reason when the disk
  // refuses that density, else `status`.
  uint8_t AfterWriteFailure(uint8_t status, DataRate rate);
  void Reset();
  // One try a request in the driver: the run's own retries, and their pace, are what counts.
  void CutDriverRetries();
  void PutParametersBack();

  std::string path_;
  Opener opener_;
  std::unique_ptr<DeviceCalls> device_;
  FloppyDriveKind kind_;
  bool empty_ = false;
  bool write_protected_ = false;
  std::optional<DataRate> recorded_rate_;  // the density the disk is in now, as found or formatted
  std::optional<DataRate> found_rate_;     // as the driver found it when the disk went in
  bool took_data_ = false;                 // a write moved sectors onto this disk
  bool formatted_at_other_density_ = false;  // a format at the other density than found was tried
  std::optional<floppy_struct> set_;     // what the driver has from this medium now
  std::optional<floppy_struct> wider_;  // a layout past the type's that this disk was read in
  bool parameters_changed_ = false;      // FDSETPRM was given at least once
  std::optional<floppy_struct> before_;  // the driver's own before the first
  int keep_before_ = 0;                  // and how long it kept them (FDGETDRVSTAT's keep_data)
  std::optional<floppy_max_errors> max_errors_before_;  // the driver's retries before they were cut
  bool in_use_ = false;                  // the run moved data of this disk since a person was last asked
  bool timed_out_ = false;               // a call of the driver never came back
};

}  // namespace pc
