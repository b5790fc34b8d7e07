/*
 * Builds floppy images whose sectors can be recognised by their content, and reads images back
 * into maps of tracks and sectors. The writers go through cylinders, then heads, then sectors from
 * 1, and the raw reader relies on that same order, as a raw file carries no labels. ImageDisk
 * files label each track and sector, so they can also show missing sectors, data errors and other
 * rates. The LibDsk functions leave the file's layout to the library and share only the geometry
 * and the pattern.
 */
#include "support/disk_fixtures.h"

#include <gtest/gtest.h>
#include <libdsk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace fixtures {

namespace {

// ASSERT_TRUE returns from this helper only: the test is marked as failed, but the caller goes on.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

template <typename T>
bool Contains(const std::vector<T>& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// ImageDisk mode bytes 3, 4, 5: MFM at 500, 300, 250 kbps; 0, 1, 2 the same rates in FM.
constexpr int kModeKbps[6] = {500, 300, 250, 500, 300, 250};

// ImageDisk has no mode for 1 Mbps: a 2.88M disk's tracks are written as 500 kbps ones.
uint8_t MfmMode(int kbps) { return kbps >= 500 ? 3 : kbps == 300 ? 4 : 5; }

DSK_GEOMETRY LibDskGeometry(Format format) {
  DSK_GEOMETRY geometry{};
  // Indexed by the value of Format, so the order here must stay that of the enum.
  const dsk_format_t formats[] = {FMT_360K, FMT_720K, FMT_1200K, FMT_1440K};
  dg_stdformat(&geometry, formats[static_cast<int>(format)], nullptr, nullptr);
  return geometry;
}

// Nothing when the file is cut short.
std::optional<LoadedDisk> ParseImdFile(const std::vector<uint8_t>& bytes) {
  LoadedDisk disk;
  // The text header ends at the first 1Ah byte and the track records start after it. With no such
  // byte, the position lies past the end, the loop does not run and the disk comes back empty.
  size_t at = static_cast<size_t>(std::find(bytes.begin(), bytes.end(), 0x1A) - bytes.begin()) + 1;
  auto have = [&](size_t count) { return at + count <= bytes.size(); };
  while (at < bytes.size()) {
    if (!have(5)) return std::nullopt;
    int mode = bytes[at], cylinder = bytes[at + 1], flags = bytes[at + 2], count = bytes[at + 3];
    // The size is stored as a power of two over 128: code 2 gives 128 << 2 = 512 bytes.
    size_t sector_bytes = size_t{128} << bytes[at + 4];
    at += 5;
    if (!have(count)) return std::nullopt;
    std::vector<int> numbers(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
    at += count;
    // The two optional maps hold one byte a sector and are skipped unchecked. If they run past the
    // end, the check in the sector loop catches it, because a map of any length means at least one
    // sector follows.
    at += (flags & 0x80) ? count : 0;  // sector cylinder map
    at += (flags & 0x40) ? count : 0;  // sector head map
    // The entry is made before any sector is read, so a track record with no sectors still counts
    // as formatted. Only the low bit of the flags is the head; the high bits announce the maps.
    LoadedTrack& track = disk.tracks[{cylinder, flags & 1}];
    track.rate_kbps = kModeKbps[mode % 6];
    for (int number : numbers) {
      if (!have(1)) return std::nullopt;
      int type = bytes[at++];
      LoadedSector& sector = track.sectors[number];
      // Type 0 means no data follow. The sector is already in the map and stays there with empty
      // data, which differs from a sector that is absent.
      if (type == 0) continue;
      // Less one, the type is a set of bits: 1 for a sector stored as a single repeated byte, 4
      // for a data error. Type 5 gives 4, an error with all its bytes stored; type 2 gives 1, one
      // byte to be spread over the sector.
      bool compressed = (type - 1) & 1;
      sector.crc_error = ((type - 1) & 4) != 0;
      if (!have(compressed ? 1 : sector_bytes)) return std::nullopt;
      if (compressed) {
        sector.data.assign(sector_bytes, bytes[at++]);
      } else {
        sector.data.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + sector_bytes));
        at += sector_bytes;
      }
    }
  }
  return disk;
}

}  // namespace

Geometry GeometryOf(Format format) {
  switch (format) {
    case Format::k360K: return {40, 2, 9, 250};
    case Format::k720K: return {80, 2, 9, 250};
    case Format::k1200K: return {80, 2, 15, 500};
    case Format::k1440K: return {80, 2, 18, 500};
  }
  return {};
}

std::vector<uint8_t> PatternSector(int cylinder, int head, int sector) {
  std::vector<uint8_t> data(512);
  for (int i = 0; i < 512; ++i) data[i] = PatternByte(cylinder, head, sector, i);
  return data;
}

void WriteRawImage(const std::string& path, Format format) { WriteRawImage(path, GeometryOf(format)); }

void WriteRawImage(const std::string& path, const Geometry& g) {
  std::vector<uint8_t> bytes;
  // This order makes the offset of a sector ((c * heads + h) * sectors + s - 1) * 512. A 360K
  // image comes to 40 * 2 * 9 * 512 = 368640 bytes.
  for (int c = 0; c < g.cylinders; ++c)
    for (int h = 0; h < g.heads; ++h)
      for (int s = 1; s <= g.sectors; ++s) {
        std::vector<uint8_t> sector = PatternSector(c, h, s);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
      }
  WriteFileBytes(path, bytes);
}

void WriteImdImage(const std::string& path, Format format, const FixtureOptions& options) {
  WriteImdImage(path, GeometryOf(format), options);
}

void WriteImdImage(const std::string& path, const Geometry& g, const FixtureOptions& options) {
  std::string header = "IMD 1.18: 01/01/2000 00:00:00\r\ntest fixture\r\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.push_back(0x1A);
  int cylinders = options.cylinders >= 0 ? options.cylinders : g.cylinders;
  for (int c = 0; c < cylinders; ++c) {
    for (int h = 0; h < g.heads; ++h) {
      // An unformatted track gets no record at all, so the reader finds no entry for it.
      if (Contains(options.unformatted, TrackRef{c, h})) continue;
      std::vector<int> numbers;
      // The numbers are collected first because the track's header states their count and lists
      // them ahead of the data.
      for (int s = 1; s <= g.sectors; ++s)
        if (!Contains(options.missing, SectorRef{c, h, s})) numbers.push_back(s);
      auto rate = options.rate_kbps.find({c, h});
      bytes.push_back(MfmMode(rate == options.rate_kbps.end() ? g.rate_kbps : rate->second));
      bytes.push_back(static_cast<uint8_t>(c));
      // The head byte has its high bits clear, which tells a reader that no cylinder or head map
      // follows.
      bytes.push_back(static_cast<uint8_t>(h));
      bytes.push_back(static_cast<uint8_t>(numbers.size()));
      // Size code 2 stands for 512 bytes, the length PatternSector returns.
      bytes.push_back(2);
      bytes.insert(bytes.end(), numbers.begin(), numbers.end());
      for (int s : numbers) {
        // Type 1 is plain data and 5 the same with the error bit added. All 512 bytes follow in
        // both cases, so a sector with an error still carries its pattern.
        bytes.push_back(Contains(options.crc_errors, SectorRef{c, h, s}) ? 5 : 1);
        std::vector<uint8_t> sector = PatternSector(c, h, s);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
      }
    }
  }
  WriteFileBytes(path, bytes);
}

// The pointer leads into the disk's own map, so it is valid only while that disk lives and keeps
// the track.
const LoadedTrack* LoadedDisk::Track(int cylinder, int head) const {
  auto it = tracks.find({cylinder, head});
  return it == tracks.end() ? nullptr : &it->second;
}

const LoadedSector* LoadedDisk::Sector(int cylinder, int head, int sector) const {
  const LoadedTrack* track = Track(cylinder, head);
  if (!track) return nullptr;
  auto it = track->sectors.find(sector);
  return it == track->sectors.end() ? nullptr : &it->second;
}

// A file that cannot be opened gives an empty vector, not a test failure.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

LoadedDisk LoadDiskImage(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // The length is tested first, so the comparison never reads past a file shorter than four bytes.
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "IMD ")) {
    std::optional<LoadedDisk> disk = ParseImdFile(bytes);
    // The failure does not stop the test, which goes on with an empty disk.
    if (!disk) ADD_FAILURE() << path << ": ImageDisk file cut short";
    return disk.value_or(LoadedDisk{});
  }
  for (Format format : {Format::k360K, Format::k720K, Format::k1200K, Format::k1440K}) {
    Geometry g = GeometryOf(format);
    // The four formats differ in size, so the size alone names the format. Equality also keeps the
    // copying below within the file, as it moves on 512 bytes for each sector of the geometry.
    if (g.RawBytes() != bytes.size()) continue;
    LoadedDisk disk;
    auto at = bytes.begin();
    for (int c = 0; c < g.cylinders; ++c)
      for (int h = 0; h < g.heads; ++h) {
        LoadedTrack& track = disk.tracks[{c, h}];
        track.rate_kbps = g.rate_kbps;
        for (int s = 1; s <= g.sectors; ++s, at += 512) track.sectors[s].data.assign(at, at + 512);
      }
    return disk;
  }
  ADD_FAILURE() << path << " is neither an ImageDisk nor a raw image (" << bytes.size() << " bytes)";
  return {};
}

void WriteLibDskImage(const std::string& path, const char* type, Format format, int cylinders, bool blank) {
  const Geometry g = GeometryOf(format);
  DSK_GEOMETRY geometry = LibDskGeometry(format);
  DSK_PDRIVER driver = nullptr;
  ASSERT_EQ(dsk_creat(&driver, path.c_str(), type, nullptr), DSK_ERR_OK) << path;
  // A negative count means all cylinders of the format; a smaller one leaves the image short.
  for (int c = 0; c < (cylinders >= 0 ? cylinders : g.cylinders); ++c)
    for (int h = 0; h < g.heads; ++h) {
      ASSERT_EQ(dsk_apform(driver, &geometry, c, h, 0xE5), DSK_ERR_OK);
      // Each track is formatted before its sectors are written. For a blank disk this loop ends at
      // once and the filler from the formatting stays.
      for (int s = 1; s <= g.sectors && !blank; ++s)
        ASSERT_EQ(dsk_pwrite(driver, &geometry, PatternSector(c, h, s).data(), c, h, s), DSK_ERR_OK);
    }
  ASSERT_EQ(dsk_close(&driver), DSK_ERR_OK);
}

LoadedDisk LoadLibDskImage(const std::string& path, const char* type, Format format) {
  const std::string copy = path + ".reading";
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  const Geometry g = GeometryOf(format);
  DSK_GEOMETRY geometry = LibDskGeometry(format);
  LoadedDisk disk;
  DSK_PDRIVER driver = nullptr;
  EXPECT_EQ(dsk_open(&driver, copy.c_str(), type, nullptr), DSK_ERR_OK) << path;
  // EXPECT_EQ lets the function go on after a failed open, so the null driver has to be tested
  // here and before closing.
  for (int c = 0; driver && c < g.cylinders; ++c)
    for (int h = 0; h < g.heads; ++h)
      for (int s = 1; s <= g.sectors; ++s) {
        std::vector<uint8_t> data(512);
        // A sector that cannot be read is left out, and a track appears only once one of its
        // sectors has been read. An image with fewer cylinders thus loads without a failure.
        if (dsk_pread(driver, &geometry, data.data(), c, h, s) != DSK_ERR_OK) continue;
        LoadedTrack& track = disk.tracks[{c, h}];
        track.rate_kbps = g.rate_kbps;
        track.sectors[s].data = std::move(data);
      }
  // The driver is closed before the copy is removed, as closing may still write to the file.
  if (driver) dsk_close(&driver);
  std::filesystem::remove(copy);
  return disk;
}

}  // namespace fixtures
