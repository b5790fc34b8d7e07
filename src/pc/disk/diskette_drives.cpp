#include "pc/disk/diskette_drives.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "pc/core/interrupt_numbers.h"
#include "pc/disk/disk_medium.h"
#include "pc/disk/disk_opener.h"
#include "pc_common/dma_boundary.h"
#include "pc/host/printable.h"

namespace pc {

namespace {

constexpr uint16_t kEntryOffset = 0xEC59;
constexpr int kDriveCylinders = 84;  // the head stops beyond this
// Time is counted in thirds of a microsecond, in which a turn at 360 rpm is a whole number.
constexpr uint64_t kTicksPerMs = 3000;
constexpr uint64_t kStepTicks = 3 * kTicksPerMs;
constexpr uint64_t kSettleTicks = 15 * kTicksPerMs;
constexpr uint64_t kFastSpeedUp = 6;
constexpr size_t kFormatFieldBytes = 4;

enum class Operation { kRead, kWrite, kVerify };

// DASD types of INT 13h 17h: which disk is formatted in which drive.
constexpr uint8_t kDasd360KIn360KDrive = 1, kDasd360KIn1200KDrive = 2, kDasd1200KIn1200KDrive = 3,
                  kDasd720KIn1440KDrive = 4;

char Letter(int drive) { return static_cast<char>('A' + drive); }

// CL's top two bits are cylinder bits 8 and 9.
int CylinderOf(const Registers& regs) { return regs.ch() | ((regs.cl() & 0xC0) << 2); }

// A new disk given without a kind takes it from the disks around it.
bool TakesKindFromOthers(const DiskSpec& disk_spec) {
  return disk_spec.new_disk && disk_spec.kind == DiskSpec::Kind::kFromDisk;
}

struct LinedUp {
  DiskSpec disk_spec;
  std::optional<bool> five_inch;  // its kind, once opened; never one taken from the others
};

}  // namespace

struct DisketteDrives::Drive {
  std::vector<LinedUp> line;             // every disk given for this drive, in order
  std::optional<size_t> place;           // where the disk in the drive stands in the line
  std::optional<DiskSpec> disk_spec;     // the disk in the drive
  OpenedDisk disk;
  bool written = false;      // something was written or formatted since the disk went in
  bool save_failed = false;  // the last save did not reach the host
  bool told_gone = false;
  bool held = false;         // its disk is saved only once released (HoldSaves)
  bool high_density = true;
  int head_cylinder = 0;

  bool write_protected() const { return disk_spec->write_protected || disk.host_read_only; }
  DataRate SelectedRate() const {
    // DASD type 2 is a 360K disk in a 1.2M drive, which spins it at 360 rpm: 300 kbps.
    if (high_density) return DataRate::k500kbps;
    return disk.five_inch ? DataRate::k300kbps : DataRate::k250kbps;
  }
  size_t SectorsPerTrack() const { return high_density ? (disk.five_inch ? 15 : 18) : 9; }
  uint64_t TurnTicks() const { return 60'000 * kTicksPerMs / (disk.five_inch ? 360 : 300); }
};

DisketteDrives::DisketteDrives(Memory& memory, Clock& clock, DriveSpeed speed)
    : memory_(memory), clock_(clock), speed_(speed) {
  for (auto& drive : drives_) drive = std::make_unique<Drive>();
}

DisketteDrives::~DisketteDrives() { Shutdown(); }

std::optional<OpenedDisk> DisketteDrives::Open(int drive, const DiskSpec& disk_spec, std::string* error) const {
  std::optional<bool> five_inch;
  if (disk_spec.kind == DiskSpec::Kind::kInch35) five_inch = false;
  if (disk_spec.kind == DiskSpec::Kind::kInch525) five_inch = true;
  if (TakesKindFromOthers(disk_spec)) five_inch = KindForNewDisk(drive);
  return OpenDisk(disk_spec, five_inch, error);
}

std::optional<bool> DisketteDrives::KindForNewDisk(int drive) const {
  // A new disk is meant for the disks it is lined up with (a copy through one drive), else
  // for the other drive's first disk: a copy of a 1.2M disk is a 1.2M disk.
  for (const LinedUp& lined_up : drives_[drive]->line)
    if (lined_up.five_inch) return lined_up.five_inch;
  const std::vector<LinedUp>& other = drives_[1 - drive]->line;
  return other.empty() ? std::nullopt : other.front().five_inch;
}

bool DisketteDrives::SaveDisk(int drive) {
  Drive& d = *drives_[drive];
  if (!d.disk_spec || d.held) return true;
  std::string message;
  const bool failed_before = d.save_failed;
  if (log_.keeps_requests()) d.disk.medium->DigestSaves();
  SaveOutcome outcome = d.disk.medium->Save(&message);
  d.save_failed = outcome == SaveOutcome::kFailed;
  if (std::optional<HostImageFile::SavedFile> saved = d.disk.medium->last_save()) log_.DiskSaved(drive, std::move(*saved));
  if (outcome == SaveOutcome::kSaved) {
    if (!message.empty()) Report(std::string(1, Letter(drive)) + ": " + message);  // saved, with a note
    // Room made since on the host: the disk that could not be saved is saved after all.
    if (failed_before) Report(std::string(1, Letter(drive)) + ": " + Quoted(d.disk_spec->path) + " is saved now, at a later try");
    return true;
  }
  if (outcome == SaveOutcome::kSavedElsewhere) all_saved_ = false;
  std::string report = std::string(1, Letter(drive)) + ": " +
                       (d.save_failed ? Quoted(d.disk_spec->path) + " could not be saved: " + message : message);
  if (reports_.empty() || reports_.back() != report) Report(report);
  return !d.save_failed;
}

bool DisketteDrives::all_saved() const {
  return all_saved_ && !drives_[0]->save_failed && !drives_[1]->save_failed;
}

void DisketteDrives::HoldSaves(int drive) { drives_[drive]->held = true; }

void DisketteDrives::ReleaseSaves(int drive) { drives_[drive]->held = false; }

void DisketteDrives::MarkUnread(int drive, int cylinder, int head, uint8_t number, bool crc_error) {
  Drive& d = *drives_[drive];
  if (d.disk_spec) d.disk.medium->MarkUnread(cylinder, head, number, crc_error);
}

void DisketteDrives::SaveChanged() {
  for (int drive = 0; drive < 2; ++drive) SaveDisk(drive);
}

void DisketteDrives::Drop(int drive) {
  Drive& d = *drives_[drive];
  if (!d.disk_spec) return;
  // A new disk that now has its file is that file when it comes round again.
  std::error_code ignored;
  if (d.place && d.disk_spec->new_disk && std::filesystem::exists(d.disk_spec->path, ignored)) {
    LinedUp& made = d.line[*d.place];
    made.disk_spec.new_disk = false;
    made.five_inch = d.disk.five_inch;
  }
  d.disk = {};
  d.disk_spec.reset();
  d.place.reset();
  d.save_failed = false;
  log_.DriveEmptied(drive);
}

bool DisketteDrives::Eject(int drive, std::string* error) {
  if (!SaveDisk(drive)) {
    // Taking it out would lose what was written; it stays in for the next try.
    *error = reports_.back() + "; the disk stays in the drive";
    return false;
  }
  Drop(drive);
  return true;
}

bool DisketteDrives::Load(int drive, const DiskSpec& disk_spec, std::string* error) {
  std::optional<OpenedDisk> disk = Open(drive, disk_spec, error);
  if (!disk) return false;
  Drive& d = *drives_[drive];
  d.disk = std::move(*disk);
  d.disk_spec = disk_spec;
  d.written = false;
  d.told_gone = false;
  log_.DiskInserted(drive, {disk_spec.path, d.disk.form, d.disk.five_inch, d.write_protected()});
  return true;
}

bool DisketteDrives::Admit(int drive, size_t index, bool insert, std::string* error) {
  Drive& d = *drives_[drive];
  LinedUp& lined_up = d.line[index];
  std::optional<bool> five_inch;
  if (insert) {
    if (!Load(drive, lined_up.disk_spec, error)) return false;
    d.place = index;
    five_inch = d.disk.five_inch;
  } else {
    std::optional<OpenedDisk> opened = Open(drive, lined_up.disk_spec, error);
    if (!opened) return false;
    five_inch = opened->five_inch;
  }
  if (!TakesKindFromOthers(lined_up.disk_spec)) lined_up.five_inch = five_inch;
  return true;
}

bool DisketteDrives::AddToLine(int drive, const DiskSpec& disk, std::string* error) {
  Drive& d = *drives_[drive];
  d.line.push_back({disk, std::nullopt});
  if (Admit(drive, d.line.size() - 1, !d.disk_spec, error)) return true;
  d.line.pop_back();
  return false;
}

bool DisketteDrives::SetUp(const std::vector<DiskSpec>& line_a, const std::vector<DiskSpec>& line_b,
                           std::string* error, int* refused_drive) {
  const std::vector<DiskSpec>* lines[2] = {&line_a, &line_b};
  for (int drive : {0, 1})
    for (const DiskSpec& disk : *lines[drive]) drives_[drive]->line.push_back({disk, std::nullopt});
  // Every disk is opened now, so that a bad one is told at start-up; a new disk that takes
  // its kind from the others after them. The first of each line goes in.
  for (bool new_without_kind : {false, true}) {
    for (int drive : {0, 1}) {
      const std::vector<LinedUp>& line = drives_[drive]->line;
      for (size_t index = 0; index < line.size(); ++index) {
        if (TakesKindFromOthers(line[index].disk_spec) != new_without_kind) continue;
        if (Admit(drive, index, index == 0, error)) continue;
        if (refused_drive) *refused_drive = drive;
        return false;
      }
    }
  }
  return true;
}

void DisketteDrives::InsertNextInLine(int drive) {
  Drive& d = *drives_[drive];
  if (d.line.empty()) return;
  size_t next = d.place ? (*d.place + 1) % d.line.size() : 0;
  std::string error;
  if (!Eject(drive, &error)) return;
  // After the last disk the first comes round again; one that cannot be opened is passed by.
  for (size_t tried = 0; tried < d.line.size(); ++tried, next = (next + 1) % d.line.size()) {
    if (Admit(drive, next, true, &error)) return;
    Report(error);
  }
}

bool DisketteDrives::Insert(int drive, const std::optional<DiskSpec>& disk, std::string* error) {
  return Eject(drive, error) && (!disk || Load(drive, *disk, error));
}

void DisketteDrives::Shutdown() {
  for (int drive = 0; drive < 2; ++drive) {
    if (!SaveDisk(drive)) all_saved_ = false;  // what was written is lost with the PC
    Drop(drive);
    drives_[drive]->line.clear();
  }
  // Told once the terminal is given back, so that the person who started the PC reads it.
  for (const std::string& report : reports_) std::cerr << "trackdup: " << Printable(report) << "\n";
  reports_.clear();
}

void DisketteDrives::Report(const std::string& message) { reports_.push_back(message); }

void DisketteDrives::TellGone(int drive) {
  Drive& d = *drives_[drive];
  if (!d.disk_spec || d.told_gone) return;
  std::string gone = d.disk.medium->gone_reason();
  if (d.disk.medium->changed_while_read())
    gone = Quoted(d.disk_spec->path) +
           " was changed on the host while it was read; from then on the drive took it for a disk taken out,"
           " so that nothing read from it mixes two disks";
  if (gone.empty()) return;
  d.told_gone = true;
  Report(std::string(1, Letter(drive)) + ": " + gone);
}

std::string DisketteDrives::Describe(int drive) const {
  const Drive& d = *drives_[drive];
  std::string text = std::string(1, Letter(drive)) + ": ";
  if (!d.disk_spec) return text + "(no disk)";
  if (d.place && d.line.size() > 1) text += std::to_string(*d.place + 1) + "/" + std::to_string(d.line.size()) + " ";
  text += Printable(d.disk_spec->path);
  if (d.disk_spec->new_disk && !d.written) text += " (" + d.disk.form + ", " + (d.disk.five_inch ? "5.25\")" : "3.5\")");
  if (d.write_protected()) text += " (write-protected)";
  if (d.save_failed) text += " (NOT SAVED)";
  return text;
}

void DisketteDrives::SpendTrackTime(Drive& d, int cylinder) {
  if (speed_ == DriveSpeed::kInstant) {
    d.head_cylinder = cylinder;
    return;
  }
  uint64_t ticks = 0;
  if (cylinder != d.head_cylinder)
    ticks += kStepTicks * static_cast<uint64_t>(std::abs(cylinder - d.head_cylinder)) + kSettleTicks;
  d.head_cylinder = cylinder;
  ticks += d.TurnTicks() / 2 + d.TurnTicks();
  if (speed_ == DriveSpeed::kFast) ticks /= kFastSpeedUp;
  // What is left under a millisecond is carried over, so long runs add up right.
  pending_ticks_ += ticks;
  clock_.Spend(static_cast<uint32_t>(pending_ticks_ / kTicksPerMs));
  pending_ticks_ %= kTicksPerMs;
}

void DisketteDrives::Install(InterruptVectors& vectors) {
  vectors.Install(vector::kDiskette, MakeFarPtr(kRomSegment, kEntryOffset), [this](Registers& r) { Interrupt13(r); });
}

void DisketteDrives::Interrupt13(Registers& regs) {
  DiskRequest request;
  request.drive = regs.dl();
  request.function = regs.ah();
  request.count = regs.al();
  request.cylinder = CylinderOf(regs);
  request.head = regs.dh();
  request.first_sector = regs.cl() & 0x3F;
  uint8_t status = Serve(regs);
  if (status == disk_status::kTimeOut && request.drive < 2) TellGone(request.drive);
  regs.set_ah(status);
  regs.set_carry(status != disk_status::kOk);
  request.status = status;
  request.sectors_done = request.OnTrack() ? regs.al() : 0;
  const bool moved = request.function == int13::kWriteSectors || request.function == int13::kReadSectors;
  if (moved && status == disk_status::kOk && drives_[request.drive]->disk_spec)
    request.track_sectors = drives_[request.drive]->disk.medium->SectorsOnTrack(request.cylinder, request.head);
  log_.Record(request);
}

uint8_t DisketteDrives::Serve(Registers& regs) {
  uint8_t function = regs.ah();
  if (function == int13::kResetDisks) return disk_status::kOk;
  if (regs.dl() > 1) return disk_status::kTimeOut;
  Drive& d = *drives_[regs.dl()];
  if (function == int13::kSetDasdType) {
    if (regs.al() == kDasd1200KIn1200KDrive) {
      d.high_density = true;
    } else if (regs.al() == kDasd360KIn360KDrive || regs.al() == kDasd360KIn1200KDrive ||
               regs.al() == kDasd720KIn1440KDrive) {
      d.high_density = false;
    } else {
      return disk_status::kBadCommand;
    }
    return disk_status::kOk;
  }
  if (function != int13::kReadSectors && function != int13::kWriteSectors && function != int13::kVerifySectors &&
      function != int13::kFormatTrack) {
    return disk_status::kBadCommand;
  }
  uint8_t count = regs.al();
  regs.set_al(0);
  if (!d.disk_spec) return disk_status::kTimeOut;
  int cylinder = CylinderOf(regs);
  int head = regs.dh();
  if (head > 1) return disk_status::kBadCommand;
  if (cylinder >= kDriveCylinders) return disk_status::kSeekFailed;
  SpendTrackTime(d, cylinder);
  uint32_t buffer = Memory::Linear(regs.es, regs.bx);
  // The DMA controller's address counter has 16 bits: the BIOS refuses before it starts.
  const uint32_t transfer_bytes = count * static_cast<uint32_t>(function == int13::kFormatTrack ? kFormatFieldBytes : kBiosSectorBytes);
  if (CrossesDmaBoundary(buffer, transfer_bytes)) return kDmaBoundaryStatus;
  if (function == int13::kFormatTrack) return Format(d, cylinder, head, count, buffer);
  Operation operation = function == int13::kReadSectors    ? Operation::kRead
                        : function == int13::kWriteSectors ? Operation::kWrite
                                                           : Operation::kVerify;
  if (operation == Operation::kWrite && d.write_protected()) return disk_status::kWriteProtected;

  // The whole run goes to the medium at once: a host drive moves it in one command.
  uint8_t first = regs.cl() & 0x3F;
  if (transfer_.size() < count * kBiosSectorBytes) transfer_.resize(count * kBiosSectorBytes);
  std::span<uint8_t> data(transfer_.data(), count * kBiosSectorBytes);
  size_t done = 0;
  uint8_t status;
  if (operation == Operation::kWrite) {
    memory_.Read(buffer, data.data(), data.size());
    status = d.disk.medium->WriteSectors(cylinder, head, first, d.SelectedRate(), data, &done);
    if (done > 0) d.written = true;
  } else {
    status = d.disk.medium->ReadSectors(cylinder, head, first, d.SelectedRate(), data, &done);
    // The controller moves a bad sector's data before it finds the CRC wrong.
    size_t transferred = done + (status == disk_status::kCrcError ? 1 : 0);
    if (operation == Operation::kRead && transferred > 0) memory_.Write(buffer, data.data(), transferred * kBiosSectorBytes);
  }
  regs.set_al(static_cast<uint8_t>(done));
  return status;
}

uint8_t DisketteDrives::Format(Drive& d, int cylinder, int head, uint8_t count, uint32_t table) {
  if (d.write_protected()) return disk_status::kWriteProtected;
  // A track holds only so many sectors at a density; further address fields find no room.
  size_t sectors = std::min<size_t>(count, d.SectorsPerTrack());
  std::vector<SectorAddress> fields(sectors);
  for (size_t i = 0; i < sectors; ++i) {
    uint32_t at = table + static_cast<uint32_t>(i * kFormatFieldBytes);
    fields[i] = {memory_.Byte(at), memory_.Byte(at + 1), memory_.Byte(at + 2), memory_.Byte(at + 3)};
  }
  uint8_t status = d.disk.medium->FormatTrack(cylinder, head, d.SelectedRate(), fields);
  if (status == disk_status::kOk) d.written = true;
  return status;
}

}  // namespace pc
