#include "pc/disk/floppy_device_medium.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/host/printable.h"

namespace pc {

namespace {

// What is put back after a call that hung goes with the request.
static_assert(sizeof(floppy_struct) <= DeviceCalls::kLaterArgumentBytes);
static_assert(sizeof(floppy_max_errors) <= DeviceCalls::kLaterArgumentBytes);

std::string DensityName(DataRate rate) { return rate == DataRate::k500kbps ? "high" : "double"; }

std::string DriverSilence() {
  return "the floppy driver did not answer in " + std::to_string(kDeviceTimeLimit.count()) +
         " s (a disk it cannot read in this drive, or a drive that hangs)";
}

bool SameFormat(const floppy_struct& a, const floppy_struct& b) {
  return a.size == b.size && a.sect == b.sect && a.head == b.head && a.track == b.track && a.stretch == b.stretch &&
         a.rate == b.rate;
}

}  // namespace

std::unique_ptr<FloppyDeviceMedium> FloppyDeviceMedium::Open(const std::string& path, Opener opener,
                                                             std::string* error) {
  // Without waiting for a disk, so that an empty drive opens too.
  int failure = 0;
  std::unique_ptr<DeviceCalls> control = opener(O_RDWR | O_NONBLOCK, &failure);
  if (!control) control = opener(O_RDONLY | O_NONBLOCK, &failure);
  if (!control) {
    *error = Quoted(path) + ": " + (failure == -ETIMEDOUT ? DriverSilence() : std::strerror(-failure));
    return nullptr;
  }
  floppy_drive_params drive{};
  if (int result = control->Control(FDGETDRVPRM, &drive); result != 0) {
    *error = Quoted(path) + ": the floppy driver does not tell the drive's kind: " + std::strerror(-result);
    return nullptr;
  }
  FloppyDriveKind kind = DriveKindOfCmos(drive.cmos);
  if (kind == FloppyDriveKind::kNone) {
    *error = Quoted(path) + ": the floppy driver knows no drive there (CMOS type " + std::to_string(drive.cmos) + ")";
    return nullptr;
  }
  std::unique_ptr<FloppyDeviceMedium> medium(new FloppyDeviceMedium(path, std::move(opener), std::move(control), kind));
  floppy_drive_struct state{};
  if (medium->device_->Control(FDGETDRVSTAT, &state) == 0) medium->keep_before_ = state.keep_data;
  floppy_struct parameters{};
  if (medium->device_->Control(FDGETPRM, &parameters) == 0) medium->before_ = parameters;
  // Before the open that makes the driver look for the disk's format, which its retries slow.
  medium->CutDriverRetries();
  medium->Reopen();
  return medium;
}

FloppyDeviceMedium::FloppyDeviceMedium(std::string path, Opener opener, std::unique_ptr<DeviceCalls> control,
                                       FloppyDriveKind kind)
    : path_(std::move(path)), opener_(std::move(opener)), device_(std::move(control)), kind_(kind) {}

FloppyDeviceMedium::~FloppyDeviceMedium() { PutParametersBack(); }

void FloppyDeviceMedium::CutDriverRetries() {
  // The driver's thresholds (drivers/block/floppy.c, bad_flp_intr): a request ends when its
  // errors pass `abort` (3 by default: four tries), the controller is reset past `reset` (2)
  // and the drive recalibrated past `recal` (0). `abort` 0 ends a request at its first error;
  // less is not to be had. FDSETMAXERRS takes a descriptor open for writing and no privilege;
  // the setting is the drive's, kept until it is put back.
  floppy_max_errors before{};
  if (device_->Control(FDGETMAXERRS, &before) != 0) return;
  floppy_max_errors one_try = before;
  one_try.abort = 0;
  one_try.reset = 0;
  one_try.recal = 0;
  if (device_->Control(FDSETMAXERRS, &one_try) == 0) max_errors_before_ = before;
}

void FloppyDeviceMedium::PutParametersBack() {
  if (!parameters_changed_ && !max_errors_before_ && !timed_out_) return;
  // After a call that hung, the driver takes the requests when it answers again, and the
  // program does not wait for that.
  auto control = [this](unsigned long request, void* argument) {
    if (timed_out_) {
      device_->ControlLater(request, argument);
    } else {
      device_->Control(request, argument);
    }
  };
  if (max_errors_before_) {
    floppy_max_errors before = *max_errors_before_;
    control(FDSETMAXERRS, &before);
  }
  if (!parameters_changed_ && !timed_out_) return;
  // Parameters the driver found itself are found again, for the next disk too.
  if (!before_ || keep_before_ == 0) {
    control(FDCLRPRM, nullptr);
    return;
  }
  floppy_struct parameters = *before_;
  control(keep_before_ < 0 ? FDDEFPRM : FDSETPRM, &parameters);
}

bool FloppyDeviceMedium::Reopen() {
  // The driver keeps no parameters given for the disk that went.
  set_.reset();
  wider_.reset();
  int error = 0;
  std::unique_ptr<DeviceCalls> device = opener_(O_RDWR, &error);
  bool read_only = false;
  if (!device && error == -EROFS) {
    device = opener_(O_RDONLY, &error);
    read_only = device != nullptr;
  }
  if (error == -ETIMEDOUT) TimedOut();
  empty_ = device == nullptr;
  if (empty_) return false;
  device_ = std::move(device);
  write_protected_ = read_only;
  // Opening made the driver find the disk's format: a request at the other density finds
  // nothing, as it would on the disk itself (an emulated controller may read it anyway).
  floppy_struct found{};
  recorded_rate_.reset();
  if (device_->Control(FDGETPRM, &found) == 0) recorded_rate_ = GeometryOf(found).rate;
  found_rate_ = recorded_rate_;
  took_data_ = false;
  formatted_at_other_density_ = false;
  return true;
}

std::optional<floppy_struct> FloppyDeviceMedium::ParametersForRun(DataRate rate, const TrackRun* run) const {
  if (!run) return ParametersFor(kind_, rate);
  auto reaches = [&](const floppy_struct& p, int sector) {
    return RateReadable(GeometryOf(p).rate, rate) && run->cylinder < int(p.track) && run->head < int(p.head) &&
           sector <= int(p.sect);
  };
  // A run past every layout's track is moved as far as the track goes, as a controller does.
  const int last = run->first + static_cast<int>(std::max<size_t>(run->sectors, 1)) - 1;
  for (int sector : {last, int(run->first)}) {
    if (wider_ && reaches(*wider_, sector)) return wider_;
    if (auto parameters = ParametersReaching(kind_, rate, run->cylinder, run->head, sector)) return parameters;
  }
  return std::nullopt;
}

uint8_t FloppyDeviceMedium::Prepare(DataRate rate, const TrackRun* run, RawGeometry* geometry) {
  if (gone()) return disk_status::kTimeOut;
  if (empty_) return Reopen() ? disk_status::kDiskChanged : disk_status::kTimeOut;
  const bool formatting = run == nullptr;
  std::optional<floppy_struct> parameters = ParametersForRun(rate, run);
  // A drive that cannot turn the rate finds nothing at it, nor does a format over the disk.
  bool other_density = recorded_rate_ && !RateReadable(*recorded_rate_, rate);
  if (!parameters || (other_density && !formatting)) return disk_status::kSectorNotFound;
  if (!set_ || !SameFormat(*set_, *parameters)) {
    floppy_struct given = *parameters;
    parameters_changed_ = true;
    if (int result = device_->Control(FDSETPRM, &given); result != 0) return AfterFailure(-result, false);
    // The driver keeps the track it read last in the old format, and the device's old size,
    // until it is told to drop them.
    if (int result = device_->Control(FDFLUSH, nullptr); result != 0) return AfterFailure(-result, false);
    set_ = parameters;
  }
  *geometry = GeometryOf(*parameters);
  return disk_status::kOk;
}

uint8_t FloppyDeviceMedium::AfterFailure(int error, bool writing) {
  if (error == ETIMEDOUT) return TimedOut();
  floppy_drive_struct state{};
  if ((error == EIO || error == ENXIO) && device_->Control(FDPOLLDRVSTAT, &state) == 0) {
    // The disk the run was reading or writing is not the one in the drive now.
    if ((state.flags & FD_DISK_CHANGED) && in_use_)
      return Gone(Quoted(path_) + ": the disk was changed or taken out during the run; from then on the drive took"
                                  " it for a disk taken out, so that no run mixes two disks");
    if (state.flags & FD_DISK_CHANGED) return Reopen() ? disk_status::kDiskChanged : disk_status::kTimeOut;
    if (writing && !(state.flags & FD_DISK_WRITABLE)) return disk_status::kWriteProtected;
  }
  return StatusOfDeviceError(error);
}

uint8_t FloppyDeviceMedium::TimedOut() {
  timed_out_ = true;
  return Gone(Quoted(path_) + ": " + DriverSilence());
}

uint8_t FloppyDeviceMedium::Moved(uint8_t status, size_t done) {
  if (status == disk_status::kOk || done > 0) in_use_ = true;
  return status;
}

uint8_t FloppyDeviceMedium::AfterWriteFailure(uint8_t status, DataRate rate) {
  // A disk of the other density that takes no track at this one (a driver may well say a
  // format went through that left nothing on the disk) takes none of the others either:
  // the run ends at its first track instead of failing every one.
  if (status == disk_status::kTimeOut || status == disk_status::kWriteProtected || took_data_ || !found_rate_ ||
      RateReadable(*found_rate_, rate) || !formatted_at_other_density_)
    return status;
  return Gone(Quoted(path_) + ": the disk in the drive takes no writing at " + DensityName(rate) +
              " density; the driver found it a " + DensityName(*found_rate_) +
              "-density disk. From then on the drive took it for a disk taken out");
}

SaveOutcome FloppyDeviceMedium::Save(std::string*) {
  in_use_ = false;
  return SaveOutcome::kSaved;
}

void FloppyDeviceMedium::Reset() { device_->Control(FDRESET, reinterpret_cast<void*>(FD_RESET_ALWAYS)); }

uint8_t FloppyDeviceMedium::Move(const TrackRun& run, DataRate rate, bool writing, const SectorTransfer& transfer,
                                 size_t* done) {
  *done = 0;
  RawGeometry geometry;
  if (uint8_t status = Prepare(rate, &run, &geometry); status != disk_status::kOk) return status;
  if (writing && write_protected_) return disk_status::kWriteProtected;
  uint8_t status = MoveTrackRun(
      geometry, run, transfer, [this] { Reset(); }, [this, writing](int error) { return AfterFailure(error, writing); },
      done);
  // A disk whose track read on past the type's last sector in one go is read in the wider
  // layout from then on. A probe of a sector alone is not enough: a controller may answer
  // for a sector the track does not have (QEMU's does).
  std::optional<floppy_struct> type = ParametersFor(kind_, rate);
  if (set_ && type && !SameFormat(*set_, *type) && run.first <= type->sect && run.first + *done > type->sect + 1)
    wider_ = set_;
  if (writing && *done > 0) took_data_ = true;
  if (writing && status != disk_status::kOk) status = AfterWriteFailure(status, rate);
  return Moved(status, *done);
}

uint8_t FloppyDeviceMedium::FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) {
  RawGeometry geometry;
  if (uint8_t status = Prepare(rate, nullptr, &geometry); status != disk_status::kOk) return status;
  if (write_protected_) return disk_status::kWriteProtected;
  // The driver lays down its own format's sectors, numbered 1 up, and no other layout.
  if (cylinder >= geometry.cylinders || !IsStandardTrack(sectors, geometry, cylinder, head))
    return disk_status::kBadCommand;
  format_descr track{0, static_cast<unsigned int>(head), static_cast<unsigned int>(cylinder)};
  int result = device_->Control(FDFMTTRK, &track);
  bool other_density = found_rate_ && !RateReadable(*found_rate_, rate);
  formatted_at_other_density_ |= other_density;
  if (result != 0) return AfterWriteFailure(AfterFailure(-result, true), rate);
  recorded_rate_ = rate;
  wider_.reset();
  return Moved(disk_status::kOk, 0);
}

}  // namespace pc
