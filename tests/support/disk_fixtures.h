// Test disk images: raw and ImageDisk files of the four PC formats whose sectors hold a
// pattern of their cylinder, head and sector, and a reader that loads any of them back.
// Written independently of the PC's own image code, so each checks the other.
#pragma once
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

enum class Format { k360K, k720K, k1200K, k1440K };

struct Geometry {
  int cylinders, heads, sectors, rate_kbps;
  size_t RawBytes() const { return size_t(cylinders) * heads * sectors * 512; }
};
Geometry GeometryOf(Format format);

// Byte i of sector (c, h, s) on every fixture disk.
constexpr uint8_t PatternByte(int cylinder, int head, int sector, int index) {
  return static_cast<uint8_t>((cylinder * 7 + head * 13 + sector * 31 + index) & 0xFF);
}
std::vector<uint8_t> PatternSector(int cylinder, int head, int sector);

struct TrackRef {
  int cylinder = 0, head = 0;
  auto operator<=>(const TrackRef&) const = default;
};
struct SectorRef {
  int cylinder = 0, head = 0, sector = 0;
  auto operator<=>(const SectorRef&) const = default;
};

struct FixtureOptions {
  int cylinders = -1;                      // -1: the format's own count
  std::vector<TrackRef> unformatted{};       // tracks left out of the image
  std::vector<SectorRef> crc_errors{};       // sectors recorded with a data error
  std::vector<SectorRef> missing{};          // sectors left out of their track
  std::map<TrackRef, int> rate_kbps{};       // tracks recorded at another data rate
};

void WriteRawImage(const std::string& path, Format format);
void WriteImdImage(const std::string& path, Format format, const FixtureOptions& options = {});
// Of any geometry, such as the layouts the copier does not copy (DMF, 800K, 2.88M, 160K).
void WriteRawImage(const std::string& path, const Geometry& geometry);
void WriteImdImage(const std::string& path, const Geometry& geometry, const FixtureOptions& options = {});

struct LoadedSector {
  std::vector<uint8_t> data;  // empty when the image has no data for it
  bool crc_error = false;
};
struct LoadedTrack {
  int rate_kbps = 0;
  std::map<int, LoadedSector> sectors;  // by sector number
};
struct LoadedDisk {
  std::map<TrackRef, LoadedTrack> tracks;  // formatted tracks only
  const LoadedTrack* Track(int cylinder, int head) const;
  const LoadedSector* Sector(int cylinder, int head, int sector) const;
};

// A raw image (by its size) or an ImageDisk image (by its header); a test failure and
// an empty disk for anything else.
LoadedDisk LoadDiskImage(const std::string& path);

// An image in a format of LibDsk's (its driver name: "edsk", "ldbs", ...), made and read
// back by LibDsk itself; the reader works on a copy, since a driver may rewrite its file.
// A blank one is formatted, its sectors filled with E5h.
void WriteLibDskImage(const std::string& path, const char* type, Format format, int cylinders = -1, bool blank = false);
LoadedDisk LoadLibDskImage(const std::string& path, const char* type, Format format);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace fixtures
