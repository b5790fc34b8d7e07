// Two diskette drives behind INT 13h. Image files are held in memory while inserted (other
// image formats read and written through LibDsk); a drive of the host request by request.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/services/clock.h"
#include "pc/disk/disk_opener.h"
#include "pc/disk/disk_request_log.h"
#include "pc/disk/disk_argument.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/core/memory.h"
#include "pc/registers.h"

namespace pc {

// kFast spends a sixth of the authentic time: the map still fills at a pace a person follows.
enum class DriveSpeed { kInstant, kAuthentic, kFast };

class DisketteDrives {
 public:
  DisketteDrives(Memory& memory, Clock& clock, DriveSpeed speed);
  ~DisketteDrives();  // writes back and closes every disk
  DisketteDrives(const DisketteDrives&) = delete;
  DisketteDrives& operator=(const DisketteDrives&) = delete;

  // Adds a disk to the drive's line; it goes into the drive at once when that is empty.
  // False and a message when the disk cannot be opened.
  bool AddToLine(int drive, const DiskSpec& disk, std::string* error);
  // The lines of both drives as given on the command line; on a refusal, the drive whose
  // disk it was in *refused_drive.
  bool SetUp(const std::vector<DiskSpec>& line_a, const std::vector<DiskSpec>& line_b, std::string* error,
             int* refused_drive = nullptr);
  // F11/F12: the disk in the drive comes out (written back) and the next in line goes in;
  // after the last one the first comes round again.
  void InsertNextInLine(int drive);
  // The script's `disk`: puts this disk (or none) into the drive now. False and a message
  // when the new disk cannot be opened or the old one could not be saved (it then stays in).
  bool Insert(int drive, const std::optional<DiskSpec>& disk, std::string* error);

  // INT 13h: the functions of int13 on DL = 0 or 1.
  void Install(InterruptVectors& vectors);
  void Interrupt13(Registers& regs);

  // Every request of the run and the disks the drives held.
  DiskRequestLog& log() { return log_; }
  const DiskRequestLog& log() const { return log_; }

  // "A: demo.img", "B: 2/3 b.imd (write-protected)", "B: new.img (new blank disk, raw image, 3.5")",
  // "A: (no disk)".
  std::string Describe(int drive) const;

  // The drive's disk is not saved (at a wait, an eject or the shutdown) until released:
  // what a job writes reaches its target only when the job ran to its end, and a job
  // stopped before that leaves the file as it was. A host drive is written as it goes.
  void HoldSaves(int drive);
  void ReleaseSaves(int drive);
  // The disk in the drive records the sector as not its source's (DiskMedium::MarkUnread):
  // a copy's target tells the sectors its source could not give.
  void MarkUnread(int drive, int cylinder, int head, uint8_t number, bool crc_error);
  // Puts every changed disk on the host; the PC does so whenever the program waits for a key.
  void SaveChanged();
  // Writes back and closes both disks (also done by the destructor), then tells on standard
  // error what did not go as it should: disks saved elsewhere or not at all, disks passed by.
  void Shutdown();
  // Every changed disk is on the host in its own file: none went beside it, and none is
  // unsaved now (a save that failed and a later one that succeeded leave the disk saved).
  bool all_saved() const;

 private:
  struct Drive;
  std::optional<OpenedDisk> Open(int drive, const DiskSpec& disk, std::string* error) const;
  // The kind of a new disk given without one; nothing: 3.5-inch.
  std::optional<bool> KindForNewDisk(int drive) const;
  // Opens the disk at `index` of the drive's line and learns its kind; it goes into the
  // drive when `insert`. False and a message when it cannot be opened.
  bool Admit(int drive, size_t index, bool insert, std::string* error);
  bool Load(int drive, const DiskSpec& disk, std::string* error);
  bool SaveDisk(int drive);  // false when what was written is nowhere on the host
  // Takes the disk out once it is saved; false and why when it could not be, and it stays in.
  bool Eject(int drive, std::string* error);
  void Drop(int drive);
  void Report(const std::string& message);
  // Tells once why the disk now reads as gone: its file changed on the host under a read, or
  // a host drive lost its disk, its device or its driver.
  void TellGone(int drive);
  uint8_t Serve(Registers& regs);  // the status for AH
  uint8_t Format(Drive& drive, int cylinder, int head, uint8_t count, uint32_t table);
  void SpendTrackTime(Drive& drive, int cylinder);

  Memory& memory_;
  Clock& clock_;
  DriveSpeed speed_;
  uint64_t pending_ticks_ = 0;  // modelled time not yet spent, under a millisecond
  std::unique_ptr<Drive> drives_[2];
  DiskRequestLog log_;
  std::vector<std::string> reports_;  // told at shutdown
  std::vector<uint8_t> transfer_;     // a request's sectors on their way, kept for the next
  bool all_saved_ = true;  // no disk went beside its file, nor was left unsaved at shutdown
};

}  // namespace pc
