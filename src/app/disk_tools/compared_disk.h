// A disk as a comparison reads it: any disk a drive takes (an image in any form, a floppy
// device) read through the disk reader, or an image file the copier wrote, read from its
// track records. Each sector is read once, a track in runs of sectors at a time, and the
// reads are counted.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/disk_tools/disk_reader.h"
#include "app/jobs/td_file.h"

namespace app::disk_tools {

// A track's sectors as compared: their data and BIOS statuses, and which of them the disk
// has no trace of (an image that lacks the sector or the whole track).
struct ComparedTrack {
  TrackRead read;
  std::vector<bool> missing;
};

class ComparedDisk {
 public:
  // The disk a tool's operand names (DiskReader::Open), or the copier's image file at that
  // path, read in `shape` when given; nothing and why.
  static std::optional<ComparedDisk> Open(const std::string& operand, std::string* error,
                                          std::optional<DiskShape> shape = std::nullopt);
  // The disk of a drive, read in `shape` (found on the disk when not given).
  static std::optional<ComparedDisk> Open(const pc::DiskSpec& disk, std::string* error,
                                          std::optional<DiskShape> shape = std::nullopt);

  const DiskShape& shape() const { return shape_; }
  const std::string& form() const { return form_; }
  bool five_inch() const { return five_inch_; }
  // The copier's name of its type ("1.4M"), or "" when its shape is none of the four.
  std::string type() const;

  // The shape's sectors of one track, each read once.
  ComparedTrack ReadTrack(int cylinder, int head);
  // How many sector reads the disk was asked for so far, finding its shape aside.
  uint64_t sector_reads() const { return sector_reads_; }

 private:
  ComparedDisk() = default;
  static std::optional<ComparedDisk> OfTdFile(std::vector<uint8_t> bytes);
  ComparedTrack ReadTdTrack(int cylinder, int head);
  ComparedTrack ReadDriveTrack(int cylinder, int head);

  std::optional<DiskReader> reader_;
  std::vector<uint8_t> td_bytes_;  // what td_ points into
  std::optional<jobs::TdFile> td_;
  DiskShape shape_;
  std::string form_;
  bool five_inch_ = false;
  uint64_t sector_reads_ = 0;
};

}  // namespace app::disk_tools
