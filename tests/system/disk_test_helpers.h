// What the tests of the disk types, the track store and the copy share: the four formats
// with their facts, and fixture disks on the harness's C: drive.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace disk_test {

struct FormatFacts {
  fixtures::Format format;
  std::string_view type;  // the type text of the settings
  uint8_t code;           // DiskType
  int sectors;
  uint16_t record_size;
  int16_t end_track;  // the last cylinder the probe sets
};
inline const std::vector<FormatFacts>& AllFormats() {
  static const std::vector<FormatFacts> formats = {
      {fixtures::Format::k1440K, "1.4M", 2, 18, 9230, 79},
      {fixtures::Format::k1200K, "1.2M", 1, 15, 7700, 79},
      {fixtures::Format::k720K, "720K", 4, 9, 4615, 79},
      {fixtures::Format::k360K, "360K", 3, 9, 4615, 39},
  };
  return formats;
}

enum class Image { kRaw, kImd };

// Writes a pattern disk on C: and gives its name for setup().drive_a / drive_b.
inline std::string PutDisk(harness::PcHarness& h, const std::string& name, fixtures::Format format, Image image,
                           const fixtures::FixtureOptions& options = {}) {
  if (image == Image::kRaw)
    fixtures::WriteRawImage(h.CPath(name), format);
  else
    fixtures::WriteImdImage(h.CPath(name), format, options);
  return name;
}

// Every sector of the format's cylinders on the disk (loaded from `path`) holds its own pattern.
inline void ExpectPatternDisk(const fixtures::LoadedDisk& disk, const std::string& path, const FormatFacts& facts,
                              int first_cylinder = 0, int last_cylinder = -1) {
  if (last_cylinder < 0) last_cylinder = facts.end_track;
  int wrong = 0;
  for (int cylinder = first_cylinder; cylinder <= last_cylinder; ++cylinder) {
    for (int head = 0; head < 2; ++head) {
      for (int sector = 1; sector <= facts.sectors; ++sector) {
        const fixtures::LoadedSector* found = disk.Sector(cylinder, head, sector);
        if (found == nullptr || found->data != fixtures::PatternSector(cylinder, head, sector)) {
          if (++wrong <= 3) ADD_FAILURE() << path << ": sector " << cylinder << "/" << head << "/" << sector;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "sectors differing from the pattern";
}
inline void ExpectPatternDisk(const std::string& path, const FormatFacts& facts, int first_cylinder = 0,
                              int last_cylinder = -1) {
  ExpectPatternDisk(fixtures::LoadDiskImage(path), path, facts, first_cylinder, last_cylinder);
}

// The disk holds the format's tracks and nothing else: both sides of each cylinder up to its
// last, each with exactly the format's sectors (a raw image of the format's size).
inline void ExpectDiskOfFormat(const std::string& path, const FormatFacts& facts) {
  fixtures::LoadedDisk disk = fixtures::LoadDiskImage(path);
  EXPECT_EQ(disk.tracks.size(), 2u * (facts.end_track + 1)) << path;
  int wrong = 0;
  for (const auto& [track, loaded] : disk.tracks) {
    if (track.cylinder > facts.end_track || static_cast<int>(loaded.sectors.size()) != facts.sectors) {
      if (++wrong <= 3) ADD_FAILURE() << path << ": track " << track.cylinder << "/" << track.head << " holds "
                                      << loaded.sectors.size() << " sectors";
    }
  }
  EXPECT_EQ(wrong, 0) << "tracks not of the format";
  const std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
  if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "IMD ")) {
    EXPECT_EQ(bytes.size(), 2u * (facts.end_track + 1) * facts.sectors * 512) << path;
  }
}

}  // namespace disk_test
