// Two diskette drives behind INT 13h. Image files are held in memory while inserted;
// host floppy drives and image formats of other kinds go through LibDsk.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/disk/disk_opener.h"
#include "pc/disk/disk_request_log.h"
#include "pc/interrupt_vectors.h"
#include "pc/memory.h"
#include "pc/registers.h"

namespace pc {

// PATH[,new][,ro][,kind=3.5|5.25] as given to --drive-a, --drive-b and the script's `disk`.
struct DiskSpec {
  enum class Kind { kFromDisk, kInch35, kInch525 };
  std::string path;
  bool new_disk = false;  // a blank disk to be made at a path that holds nothing yet
  bool write_protected = false;
  Kind kind = Kind::kFromDisk;
};
// Nothing and a message in *error when the text is malformed.
std::optional<DiskSpec> ParseDiskSpec(std::string_view text, std::string* error);

// The INT 13h functions (AH) the drives serve.
namespace int13 {
constexpr uint8_t kResetDisks = 0x00;
constexpr uint8_t kReadSectors = 0x02;
constexpr uint8_t kWriteSectors = 0x03;
constexpr uint8_t kVerifySectors = 0x04;
constexpr uint8_t kFormatTrack = 0x05;
constexpr uint8_t kSetDasdType = 0x17;  // AL: the disk and drive pair a format is for
}  // namespace int13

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
  // The lines of both drives as given on the command line.
  bool SetUp(const std::vector<DiskSpec>& line_a, const std::vector<DiskSpec>& line_b, std::string* error);
  // F11/F12: the disk in the drive comes out (written back) and the next in line goes in;
  // after the last one the first comes round again.
  void InsertNextInLine(int drive);
  // The script's `disk`: puts this disk (or none) into the drive now. False and a message
  // when the new disk cannot be opened or the old one could not be saved.
  bool Insert(int drive, const std::optional<DiskSpec>& disk, std::string* error);

  // INT 13h: the functions of int13 on DL = 0 or 1.
  void Install(InterruptVectors& vectors);
  void Interrupt13(Registers& regs);

  // Every request of the run and the disks the drives held.
  DiskRequestLog& log() { return log_; }
  const DiskRequestLog& log() const { return log_; }

  // "A: demo.img", "B: 2/3 b.imd (write-protected)", "B: new.img (new blank disk, 3.5")",
  // "A: (no disk)".
  std::string Describe(int drive) const;

  // Writes back and closes both disks (also done by the destructor).
  void Shutdown();

 private:
  struct Drive;
  std::optional<OpenedDisk> Open(int drive, const DiskSpec& disk, std::string* error) const;
  bool Load(int drive, const DiskSpec& disk, std::string* error);
  bool Eject(int drive, std::string* error);  // false when the write-back failed
  static void Warn(const std::string& message);
  uint8_t Serve(Registers& regs);  // the status for AH
  uint8_t Format(Drive& drive, int cylinder, int head, uint8_t count, uint32_t table);
  void SpendTrackTime(Drive& drive, int cylinder);

  Memory& memory_;
  Clock& clock_;
  DriveSpeed speed_;
  uint64_t pending_ticks_ = 0;  // modelled time not yet spent, under a millisecond
  std::unique_ptr<Drive> drives_[2];
  DiskRequestLog log_;
};

}  // namespace pc
