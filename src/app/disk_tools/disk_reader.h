// The one way a disk tool reads a disk sector by sector itself, without the copier: open
// an image file or a floppy device through the PC's drive back ends, learn its shape, and
// read it track by track or sector by sector with the BIOS status of each sector, as a
// drive would give it. Nothing is ever written. (info tells an image file's own tracks,
// whatever their shapes, so it reads the file whole instead.)
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/disk_tools/disk_shape.h"
#include "pc/disk/disk_argument.h"
#include "pc/disk/disk_medium.h"

namespace app::disk_tools {

// Calls `visit` for each track of the shape: cylinder by cylinder, side 0 before side 1.
void ForEachTrack(const DiskShape& shape, const std::function<void(int cylinder, int head)>& visit);

// A track read sector by sector: status[i] is sector i+1's, its data at i * 512 (there
// also for a CRC error; zeros where nothing could be read).
struct TrackRead {
  std::vector<uint8_t> data;
  std::vector<uint8_t> status;
  bool all_read() const;
};

class DiskReader {
 public:
  // Opens the disk a tool's operand names, read-only: PATH[,ro][,kind=3.5|5.25][,faults=FILE]
  // as a drive's DISK (,, for a comma in PATH). The shape is the one given, else the one found: the rate and
  // the sectors of the first of tracks 0/0, 0/1, 1/0, 1/1 one of whose sectors 1 to 3 reads,
  // whether side 1 is there, and the cylinders the image holds (a device: 82 or 80 when the
  // last of them reads, else 40). A tool that knows better gives the shape. Nothing and why
  // when the path holds no disk or none of those sectors can be read.
  static std::optional<DiskReader> Open(const std::string& disk, std::string* error,
                                        std::optional<DiskShape> shape = std::nullopt);
  // The same for a DISK already read into its parts; its ,new and ,format= are dropped, as
  // what is read is a disk that is there (a job's new target, once saved).
  static std::optional<DiskReader> Open(pc::DiskSpec disk, std::string* error,
                                        std::optional<DiskShape> shape = std::nullopt);
  // A reader of a medium already open, for `form` in words ("raw image").
  DiskReader(std::unique_ptr<pc::DiskMedium> medium, std::string form, bool five_inch);

  const DiskShape& shape() const { return shape_; }
  const std::string& form() const { return form_; }
  bool five_inch() const { return five_inch_; }
  // The drive back end itself, for a tool that moves runs of sectors at once.
  pc::DiskMedium& medium() { return *medium_; }

  // One sector at the shape's rate: its BIOS status (disk_status).
  uint8_t ReadSector(int cylinder, int head, uint8_t number, std::span<uint8_t, pc::kBiosSectorBytes> data);
  TrackRead ReadTrack(int cylinder, int head);
  // Moves the heads to `cylinder` with a read there, so that the next try of a sector
  // comes at it afresh, as a re-read after a seek does on a real drive.
  void SeekAway(int cylinder);

  // The shape as found on the disk; false and why when none of the sectors asked is there.
  bool FindShape(std::string* error);
  void SetShape(const DiskShape& shape) { shape_ = shape; }

 private:
  bool SectorThere(int cylinder, int head, uint8_t number, pc::DataRate rate);
  bool TrackUnformatted(int cylinder, int head);  // as an image tells; a device never does
  bool TrackThere(int cylinder, int head, pc::DataRate rate);
  std::optional<std::pair<int, int>> ProbeAt(pc::DataRate rate, size_t from, size_t to);
  int FindCylinders();

  std::unique_ptr<pc::DiskMedium> medium_;
  std::string form_;
  bool five_inch_ = false;
  DiskShape shape_;
};

}  // namespace app::disk_tools
