// What is in an image, as `info` tells it: its form, kind and type, its geometry and where
// tracks differ from it, unformatted tracks, bad sectors, a SHA-256 of its sector data
// in track order (sectors by number), so that two images of one disk in different forms
// give the same digest, and its FAT file system with the files the bad sectors hurt.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/disk_tools/image_file_system.h"
#include "app/jobs/td_file.h"
#include "pc/disk/disk_opener.h"

namespace app::disk_tools {

using jobs::ReadTdFile;
using jobs::TdFile;

struct TrackShape {
  int sectors = 0;
  size_t sector_bytes = 512;
  int kbps = 500;
  bool single_density = false;  // FM: a PC's controller never reads it
  auto operator<=>(const TrackShape&) const = default;
};

struct ShapedTrack {
  pc::TrackAddress where;
  TrackShape shape;
};

struct BadSector {
  pc::TrackAddress where;
  int sector = 0;
  uint8_t status = 0;  // the BIOS status a read of it gives
};

struct ImageSummary {
  std::string path;
  std::string form;       // in words: "raw image", "ImageDisk image", "Trackdup image file (TD)", ...
  std::string form_name;  // short: "raw", "imd", "edsk", "td", ...
  std::string kind;       // "3.5-inch" or "5.25-inch"
  std::string type;       // the copier's name of the format most tracks have, "" for none of the four
  std::string layout;     // the known layout (pc/disk/disk_layouts.h) of the disk, "" for none
  int cylinders = 0, sides = 0;
  TrackShape shape;                     // of most tracks
  std::vector<ShapedTrack> differing;   // formatted tracks of another shape
  std::vector<pc::TrackAddress> unformatted;
  std::vector<BadSector> bad_sectors;
  std::vector<pc::TrackAddress> failed_tracks;  // a TD file's tracks marked '#'
  std::vector<pc::TrackAddress> not_copied;     // a TD file's tracks its map says were never read
  std::vector<pc::TrackAddress> missing;        // a TD file's tracks read, but past the end of the file
  uint64_t data_bytes = 0, file_bytes = 0;
  std::string sha256;
  std::optional<TdFile> td;  // the header of a TD file
  std::optional<ImageFileSystem> file_system;  // where a FAT one is found
};

// The copier's name of the PC format a track of this shape belongs to ("1.4M"), or "".
std::string TypeOf(const TrackShape& shape, bool five_inch);

// Of a disk image that a drive could hold.
ImageSummary SummariseDisk(const std::string& path, const pc::ImageFileContent& image);
// Of an image file written by the copier (its records within `td`).
ImageSummary SummariseTdFile(const std::string& path, const TdFile& td, uint64_t file_bytes);

}  // namespace app::disk_tools
