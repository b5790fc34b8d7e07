// --map FILE.svg of the rescue and of the jobs, rendered by rsvg-convert: chosen sectors'
// cells come out in the colour of what the reads of them found.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/disk_tools/sector_map_svg.h"
#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/mtools_disk.h"
#include "support/pc_harness.h"
#include "support/png_picture.h"

namespace {

using app::disk_tools::CellColour;
using app::disk_tools::MapSector;
using app::disk_tools::SectorState;
using harness::PcHarness;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

struct Probe {
  int cylinder, side, sector;  // sector numbered from 1
  std::string colour;
};

struct MapCase {
  const char* name;
  std::string line;  // writes m.svg
  int exit_status;
  std::vector<Probe> probes;
};

// The cells of a 720K disk's map, as the program lays them out.
app::disk_tools::SectorMap Layout720K() {
  app::disk_tools::SectorMap map{"", 80, 2, {}};
  map.tracks.assign(160, app::disk_tools::MapTrack{true, std::vector<MapSector>(9)});
  return map;
}

TEST(SectorMapTest, TheMapsOfARescueAndOfASaveShowWhatTheReadsFound) {
  if (!fixtures::Installed("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  const std::string folder = e2e::MakeFolder();
  fixtures::WriteRawImage(folder + "/src.img", fixtures::Format::k720K);
  PcHarness::WriteFile(folder + "/f.txt", "5/1/4 fails 1\n20/0/2 weak\n20/0/2 fails 1\n30/1/9 fails 100\n");
  fixtures::FixtureOptions damage;
  damage.crc_errors = {{5, 1, 4}};
  fixtures::WriteImdImage(folder + "/bad.imd", fixtures::Format::k720K, damage);
  const std::string first = CellColour({SectorState::kFirstPass, 1}), unreadable = CellColour({SectorState::kUnreadable, 1});
  const MapCase cases[] = {
      {"rescue", "rescue src.img,faults=f.txt r.imd -q --map m.svg", 1,
       {{0, 0, 1, first},
        {5, 1, 3, first},
        {5, 1, 4, CellColour({SectorState::kRecovered, 3})},
        {20, 0, 2, CellColour({SectorState::kWeak, 4})},
        {30, 1, 9, unreadable},
        {79, 1, 9, first}}},
      // The copier reads a track once: what follows the sector that failed is not tried.
      {"save", "save bad.imd bad.td --screen none -q --map m.svg", 1,
       {{5, 1, 3, first},
        {5, 1, 4, unreadable},
        {5, 1, 5, CellColour({SectorState::kNotTried, 0})},
        {6, 0, 1, first},
        {79, 1, 9, first}}},
  };
  const app::disk_tools::SectorMap layout = Layout720K();
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = e2e::RunIn(folder, kBinary + c.line);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    auto rendered = e2e::RunIn(folder, "rsvg-convert -o m.png m.svg");
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    std::optional<fixtures::Picture> picture = fixtures::ReadPng(e2e::Slurp(folder + "/m.png"));
    ASSERT_TRUE(picture) << "not an 8-bit PNG";
    for (const Probe& probe : c.probes) {
      const app::disk_tools::CellBox box = SectorCell(layout, probe.cylinder, probe.side, probe.sector - 1);
      const uint32_t x = box.x + box.width / 2, y = box.y + box.height / 2;
      ASSERT_LT(x, picture->width);
      ASSERT_LT(y, picture->height);
      EXPECT_EQ(picture->Colour(x, y), probe.colour) << probe.cylinder << "/" << probe.side << "/" << probe.sector;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
