// The sector map drawn by a real SVG renderer (rsvg-convert): the cells of chosen sectors
// must come out in their state's colour, where SectorCell says they lie.
#include "app/disk_tools/sector_map_svg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "e2e/process_helpers.h"
#include "support/png_picture.h"

namespace {

using namespace app::disk_tools;
using fixtures::Picture;
using fixtures::ReadPng;

// Every sector starts as read at the first pass; then one track or sector is changed for each
// other state, so a probe knows the colour to expect at its place.
SectorMap ChosenMap() {
  SectorMap map;
  // The title carries characters that XML must escape and a byte, FFh, that is never valid UTF-8.
  map.title = "old disks/<B> & \xff.img: 1.44M";
  map.cylinders = 80;
  map.sides = 2;
  map.tracks.assign(160, MapTrack{true, std::vector<MapSector>(18, MapSector{SectorState::kFirstPass, 1})});
  // Tracks lie cylinder by cylinder with the sides next to each other: cylinder 5 side 1 is index
  // 5 * 2 + 1 = 11.
  auto at = [&](int cylinder, int side) -> MapTrack& { return map.tracks[cylinder * 2 + side]; };
  at(5, 1).sectors[3] = {SectorState::kRecovered, 2};
  at(10, 0).sectors[17] = {SectorState::kRecovered, 7};
  at(20, 1).sectors[0] = {SectorState::kWeak, 3};
  at(30, 0).sectors[9] = {SectorState::kUnreadable, 10};
  at(40, 1) = MapTrack{false, {}};
  at(50, 0).sectors.assign(18, MapSector{});
  at(60, 0).sectors.resize(9);  // a track of fewer sectors leaves the rest of its column blank
  return map;
}

TEST(SectorMapSvg, RendersEachCellInItsStatesColour) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  const SectorMap map = ChosenMap();
  const std::string svg = SectorMapSvg(map);
  const std::string folder = e2e::MakeFolder();
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // renderer reads it.
  std::ofstream(folder + "/map.svg") << svg;
  auto rendered = e2e::RunIn(folder, "rsvg-convert -o map.png map.svg");
  ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
  std::optional<Picture> picture = ReadPng(e2e::Slurp(folder + "/map.png"));
  // The picture is already in memory, and a failed ASSERT leaves the test at once, so the folder
  // goes first.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(picture) << "not an 8-bit PNG";

  struct Probe {
    int cylinder, side, sector;
    std::string colour;
  };
  // Sector 12 of cylinder 60 lies past that track's 9 sectors, so white is expected there. The
  // unformatted track is probed at both ends of its column.
  const Probe probes[] = {
      {0, 0, 0, CellColour({SectorState::kFirstPass, 1})},
      {79, 1, 17, CellColour({SectorState::kFirstPass, 1})},
      {5, 1, 3, CellColour({SectorState::kRecovered, 2})},
      {10, 0, 17, CellColour({SectorState::kRecovered, 7})},
      {20, 1, 0, CellColour({SectorState::kWeak, 3})},
      {30, 0, 9, CellColour({SectorState::kUnreadable, 10})},
      {40, 1, 0, UnformattedColour()},
      {40, 1, 17, UnformattedColour()},
      {50, 0, 4, CellColour({SectorState::kNotTried, 0})},
      {60, 0, 12, "#ffffff"},
  };
  for (const Probe& probe : probes) {
    CellBox box = SectorCell(map, probe.cylinder, probe.side, probe.sector);
    // The middle of the cell keeps clear of blended edge pixels; SVG units are taken as pixels,
    // since the renderer is given no scale.
    uint32_t x = box.x + box.width / 2, y = box.y + box.height / 2;
    ASSERT_LT(x, picture->width);
    ASSERT_LT(y, picture->height);
    EXPECT_EQ(picture->Colour(x, y), probe.colour)
        << "cylinder " << probe.cylinder << " side " << probe.side << " sector " << probe.sector;
  }
  // The probes take their expected colours from CellColour itself, so they could not notice two
  // try counts sharing one colour.
  EXPECT_NE(CellColour({SectorState::kRecovered, 2}), CellColour({SectorState::kRecovered, 7}));
}

TEST(SectorMapSvg, HasTheTitleTheLegendAndATooltipForEachCell) {
  const std::string svg = SectorMapSvg(ChosenMap());
  EXPECT_NE(svg.find(">old disks/&lt;B&gt; &amp; ?.img: 1.44M</text>"), std::string::npos);
  // The closing text tag keeps a tooltip, which sits in a title element, from passing for a legend
  // entry.
  for (const char* entry : {"read at the first pass", "recovered after 2 tries", "recovered after 5 tries or more",
                            "weak: reads differ", "unreadable", "track not formatted", "not tried"})
    EXPECT_NE(svg.find(std::string(">") + entry + "</text>"), std::string::npos) << entry;
  // Sector index 17 is shown counted from 1, as 18.
  EXPECT_NE(svg.find("<title>cylinder 10 side 0 sector 18: recovered after 7 tries</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>cylinder 40 side 1: not formatted</title>"), std::string::npos);
}

TEST(SectorMapSvg, SidesStackAsBandsAsTallAsTheirLongestTrack) {
  SectorMap map;
  map.cylinders = 2;
  map.sides = 2;
  map.tracks = {MapTrack{true, std::vector<MapSector>(9)}, MapTrack{true, std::vector<MapSector>(9)},
                MapTrack{true, std::vector<MapSector>(21)}, MapTrack{true, std::vector<MapSector>(9)}};
  // Side 0 has 9 sectors on cylinder 0 but 21 on cylinder 1, so side 1 must start below index 20
  // even on cylinder 0.
  CellBox last_of_side0 = SectorCell(map, 1, 0, 20), first_of_side1 = SectorCell(map, 0, 1, 0);
  EXPECT_GT(first_of_side1.y, last_of_side0.y + last_of_side0.height);
  EXPECT_EQ(SectorCell(map, 1, 0, 0).x, SectorCell(map, 0, 0, 0).x + SectorCell(map, 0, 0, 0).width + 1);
}

}  // namespace
