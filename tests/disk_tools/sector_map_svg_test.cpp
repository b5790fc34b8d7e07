// The sector map drawn by a real SVG renderer (rsvg-convert): the cells of chosen sectors
// must come out in their state's colour, where SectorCell says they lie.
#include "app/disk_tools/sector_map_svg.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "e2e/process_helpers.h"

namespace {

using namespace app::disk_tools;

struct Picture {
  uint32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;  // rows of `channels` bytes a pixel, unfiltered
  std::string Colour(uint32_t x, uint32_t y) const {
    const uint8_t* pixel = &pixels[(size_t{y} * width + x) * channels];
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", pixel[0], pixel[1], pixel[2]);
    return text;
  }
};

uint32_t BigEndian(const std::string& bytes, size_t at) {
  auto byte = [&](size_t i) { return uint32_t{static_cast<uint8_t>(bytes[at + i])}; };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

uint8_t Paeth(int left, int up, int up_left) {
  int p = left + up - up_left, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left);
}

// An 8-bit RGB or RGBA PNG without interlacing, as rsvg-convert writes; nothing otherwise.
std::optional<Picture> ReadPng(const std::string& file) {
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Picture picture;
  std::string compressed;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = BigEndian(file, at);
    std::string type = file.substr(at + 4, 4);
    if (at + 12 + length > file.size()) return std::nullopt;
    if (type == "IHDR") {
      picture.width = BigEndian(file, at + 8), picture.height = BigEndian(file, at + 12);
      uint8_t depth = file[at + 16], colour_type = file[at + 17], interlace = file[at + 20];
      if (depth != 8 || (colour_type != 2 && colour_type != 6) || interlace != 0) return std::nullopt;
      picture.channels = colour_type == 6 ? 4 : 3;
    }
    if (type == "IDAT") compressed += file.substr(at + 8, length);
    at += 12 + length;
  }
  size_t stride = size_t{picture.width} * picture.channels;
  std::vector<uint8_t> raw(picture.height * (stride + 1));
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      raw_size != raw.size())
    return std::nullopt;
  picture.pixels.assign(picture.height * stride, 0);
  for (size_t y = 0; y < picture.height; ++y) {
    uint8_t filter = raw[y * (stride + 1)];
    for (size_t i = 0; i < stride; ++i) {
      int left = i >= picture.channels ? picture.pixels[y * stride + i - picture.channels] : 0;
      int up = y > 0 ? picture.pixels[(y - 1) * stride + i] : 0;
      int up_left = y > 0 && i >= picture.channels ? picture.pixels[(y - 1) * stride + i - picture.channels] : 0;
      int predicted = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2 : filter == 4 ? Paeth(left, up, up_left) : 0;
      picture.pixels[y * stride + i] = static_cast<uint8_t>(raw[y * (stride + 1) + 1 + i] + predicted);
    }
  }
  return picture;
}

SectorMap ChosenMap() {
  SectorMap map;
  map.title = "old disks/<B> & \xff.img: 1.44M";
  map.cylinders = 80;
  map.sides = 2;
  map.tracks.assign(160, MapTrack{true, std::vector<MapSector>(18, MapSector{SectorState::kFirstPass, 1})});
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
  std::ofstream(folder + "/map.svg") << svg;
  auto rendered = e2e::RunIn(folder, "rsvg-convert -o map.png map.svg");
  ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
  std::optional<Picture> picture = ReadPng(e2e::Slurp(folder + "/map.png"));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(picture) << "not an 8-bit PNG";

  struct Probe {
    int cylinder, side, sector;
    std::string colour;
  };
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
    uint32_t x = box.x + box.width / 2, y = box.y + box.height / 2;
    ASSERT_LT(x, picture->width);
    ASSERT_LT(y, picture->height);
    EXPECT_EQ(picture->Colour(x, y), probe.colour)
        << "cylinder " << probe.cylinder << " side " << probe.side << " sector " << probe.sector;
  }
  EXPECT_NE(CellColour({SectorState::kRecovered, 2}), CellColour({SectorState::kRecovered, 7}));
}

TEST(SectorMapSvg, HasTheTitleTheLegendAndATooltipForEachCell) {
  const std::string svg = SectorMapSvg(ChosenMap());
  EXPECT_NE(svg.find(">old disks/&lt;B&gt; &amp; ?.img: 1.44M</text>"), std::string::npos);
  for (const char* entry : {"read at the first pass", "recovered after 2 tries", "recovered after 5 tries or more",
                            "weak: reads differ", "unreadable", "track not formatted", "not tried"})
    EXPECT_NE(svg.find(std::string(">") + entry + "</text>"), std::string::npos) << entry;
  EXPECT_NE(svg.find("<title>cylinder 10 side 0 sector 18: recovered after 7 tries</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>cylinder 40 side 1: not formatted</title>"), std::string::npos);
}

TEST(SectorMapSvg, SidesStackAsBandsAsTallAsTheirLongestTrack) {
  SectorMap map;
  map.cylinders = 2;
  map.sides = 2;
  map.tracks = {MapTrack{true, std::vector<MapSector>(9)}, MapTrack{true, std::vector<MapSector>(9)},
                MapTrack{true, std::vector<MapSector>(21)}, MapTrack{true, std::vector<MapSector>(9)}};
  CellBox last_of_side0 = SectorCell(map, 1, 0, 20), first_of_side1 = SectorCell(map, 0, 1, 0);
  EXPECT_GT(first_of_side1.y, last_of_side0.y + last_of_side0.height);
  EXPECT_EQ(SectorCell(map, 1, 0, 0).x, SectorCell(map, 0, 0, 0).x + SectorCell(map, 0, 0, 0).width + 1);
}

}  // namespace
