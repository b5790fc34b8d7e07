/*
 * Draws a SectorMap as one SVG text, built by joining strings from top to bottom: title, rulers,
 * cells, legend. The layout hangs on BandTop and SectorCell, which turn a side, cylinder and
 * sector index into pixels; the rulers, the cells and the height of the picture all follow from
 * them. Cells and legend both take their colours from CellColour and UnformattedColour, so they
 * cannot drift apart. Counts are clamped and missing tracks tolerated, so a map whose numbers do
 * not match its tracks still gives a picture.
 */
#include "app/disk_tools/sector_map_svg.h"

#include <algorithm>
#include <string_view>

namespace app::disk_tools {

namespace {

constexpr int kCellWidth = 10, kCellHeight = 8;
constexpr int kLeft = 70, kTitleHeight = 30, kRulerHeight = 20, kBandGap = 14;
constexpr int kLegendRow = 18, kRight = 20;
constexpr int kMostCylinders = 255, kMostSides = 2, kMostSectors = 255;  // what a PC drive can address

struct LegendEntry {
  std::string colour;
  std::string_view text;
};

// The loops and the layout use this and Sides rather than the map's own fields, so a negative
// count draws nothing and a huge one cannot blow up the picture.
int Cylinders(const SectorMap& map) { return std::clamp(map.cylinders, 0, kMostCylinders); }
int Sides(const SectorMap& map) { return std::clamp(map.sides, 0, kMostSides); }

// Null for a track the map does not hold; SectorsShown takes that as no sectors, so its place
// stays blank. With 2 sides, cylinder 3 side 1 is track 7.
const MapTrack* TrackAt(const SectorMap& map, int cylinder, int side) {
  size_t index = static_cast<size_t>(cylinder) * Sides(map) + side;
  return index < map.tracks.size() ? &map.tracks[index] : nullptr;
}

int SectorsShown(const MapTrack* track) {
  return track ? std::min(static_cast<int>(track->sectors.size()), kMostSectors) : 0;
}

// A side's band is as tall as its longest track, and at least one cell.
int BandSectors(const SectorMap& map, int side) {
  // Starting at one cell keeps a band in place for a side with no sectors, so its label has room.
  int most = 1;
  for (int cylinder = 0; cylinder < Cylinders(map); ++cylinder)
    most = std::max(most, SectorsShown(TrackAt(map, cylinder, side)));
  return most;
}

// Adds up the bands above, each as tall as its own longest track. With 9 sectors on side 0, side 1
// begins at 50 + 9 * 8 + 14 = 136. A side equal to the number of sides is allowed and gives the
// place below the last band, which SectorMapSvg uses.
int BandTop(const SectorMap& map, int side) {
  int top = kTitleHeight + kRulerHeight;
  for (int earlier = 0; earlier < side; ++earlier) top += BandSectors(map, earlier) * kCellHeight + kBandGap;
  return top;
}

// Bytes of a UTF-8 sequence that starts with `lead`, 0 for a byte no sequence starts with.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only values past the end
  // of Unicode, so they fall through to 0, as continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Text as XML character data: markup escaped, and a file name's bytes that are not UTF-8,
// or control characters, which XML refuses, shown as '?'.
std::string Escaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int length = SequenceLength(c);
    bool whole = length > 0 && i + length <= text.size();
    // Each byte after the lead must have 10 as its top two bits. The length was checked against
    // the end of the text first, so a sequence cut short is never read past it.
    for (int k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole || (c < 0x20 && c != '\t')) {
      out += '?';
      // Only one byte is skipped, so what follows a broken lead is judged afresh: byte 0xE9 and
      // then "a" gives "?a", not a lone "?".
      ++i;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Copies the whole sequence at once; a character of several bytes always ends up here, as
      // the marks escaped above are single bytes.
      default: out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// Only the tooltip is escaped. The fill goes into the attribute as it stands, so it must be a
// plain colour. The tooltip is a title element inside the rect, which viewers show when the
// pointer rests on it.
std::string Rect(int x, int y, int width, int height, const std::string& fill, const std::string& tooltip) {
  std::string text = "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                     std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" + fill + "\"";
  if (tooltip.empty()) return text + "/>\n";
  return text + "><title>" + Escaped(tooltip) + "</title></rect>\n";
}

std::string Text(int x, int y, std::string_view text, std::string_view anchor = "start") {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\">" + Escaped(text) + "</text>\n";
}

std::string StateText(const MapSector& sector) {
  std::string tries = std::to_string(sector.tries) + (sector.tries == 1 ? " try" : " tries");
  switch (sector.state) {
    case SectorState::kNotTried: return "not tried";
    case SectorState::kFirstPass: return "read at the first pass";
    case SectorState::kRecovered: return "recovered after " + tries;
    case SectorState::kWeak: return "weak: reads differ (" + tries + ")";
    case SectorState::kUnreadable: return "unreadable after " + tries;
  }
  return {};
}

// Built once, on first use. The tries given are samples that pick each shade of CellColour: 2, 3
// and 5 fall in its three steps for recovered sectors. If those steps change, the samples and
// their texts must change too.
const std::vector<LegendEntry>& Legend() {
  static const std::vector<LegendEntry> entries = {
      {CellColour({SectorState::kFirstPass, 1}), "read at the first pass"},
      {CellColour({SectorState::kRecovered, 2}), "recovered after 2 tries"},
      {CellColour({SectorState::kRecovered, 3}), "recovered after 3 or 4 tries"},
      {CellColour({SectorState::kRecovered, 5}), "recovered after 5 tries or more"},
      {CellColour({SectorState::kWeak, 0}), "weak: reads differ"},
      {CellColour({SectorState::kUnreadable, 0}), "unreadable"},
      {UnformattedColour(), "track not formatted"},
      {CellColour({SectorState::kNotTried, 0}), "not tried"},
  };
  return entries;
}

// The cylinder numbers every ten across, and each band's side and first and last sector.
std::string Rulers(const SectorMap& map) {
  std::string svg = Text(8, kTitleHeight + kRulerHeight - 6, "Cylinder");
  for (int cylinder = 0; cylinder < Cylinders(map); cylinder += 10)
    svg += Text(kLeft + cylinder * kCellWidth, kTitleHeight + kRulerHeight - 6, std::to_string(cylinder));
  for (int side = 0; side < Sides(map); ++side) {
    int top = BandTop(map, side), sectors = BandSectors(map, side);
    svg += Text(8, top + sectors * kCellHeight / 2 + 4, "Side " + std::to_string(side));
    svg += Text(kLeft - 4, top + kCellHeight, "1", "end");
    // A band of one sector would have this number drawn right over the "1" above.
    if (sectors > 1) svg += Text(kLeft - 4, top + sectors * kCellHeight, std::to_string(sectors), "end");
  }
  return svg;
}

std::string Cells(const SectorMap& map) {
  std::string svg;
  for (int cylinder = 0; cylinder < Cylinders(map); ++cylinder) {
    for (int side = 0; side < Sides(map); ++side) {
      const MapTrack* track = TrackAt(map, cylinder, side);
      std::string where = "cylinder " + std::to_string(cylinder) + " side " + std::to_string(side);
      if (track && !track->formatted) {
        // One bar stands for the whole track. It is as tall as the band less 1, so with 9 sectors
        // it is 71 high and ends level with the ninth cell, at 8 * 8 + 7.
        CellBox box = SectorCell(map, cylinder, side, 0);
        svg += Rect(box.x, box.y, box.width, BandSectors(map, side) * kCellHeight - 1, UnformattedColour(),
                    where + ": not formatted");
        continue;
      }
      for (int index = 0; index < SectorsShown(track); ++index) {
        CellBox box = SectorCell(map, cylinder, side, index);
        const MapSector& sector = track->sectors[index];
        svg += Rect(box.x, box.y, box.width, box.height, CellColour(sector),
                    where + " sector " + std::to_string(index + 1) + ": " + StateText(sector));
      }
    }
  }
  return svg;
}

}  // namespace

std::string CellColour(const MapSector& sector) {
  switch (sector.state) {
    case SectorState::kNotTried: return "#e0e0e0";
    case SectorState::kFirstPass: return "#2ca02c";
    // The shades step at 2 and 4 tries: 2 gives the lightest, 3 and 4 the middle one, 5 and more
    // the darkest.
    case SectorState::kRecovered: return sector.tries <= 2 ? "#9ecae1" : sector.tries <= 4 ? "#4292c6" : "#08306b";
    case SectorState::kWeak: return "#ff9f1c";
    case SectorState::kUnreadable: return "#d62728";
  }
  return "#000000";
}

std::string UnformattedColour() { return "#505050"; }

// A cell is one pixel smaller each way than its step, which leaves a thin line between neighbours.
// Cylinder 10, side 0, index 2 lies at x 70 + 10 * 10 = 170 and y 50 + 2 * 8 = 66, and is 9 by 7.
// The cylinder and index are not checked against the map.
CellBox SectorCell(const SectorMap& map, int cylinder, int side, int sector_index) {
  return CellBox{kLeft + cylinder * kCellWidth, BandTop(map, side) + sector_index * kCellHeight, kCellWidth - 1,
                 kCellHeight - 1};
}

std::string SectorMapSvg(const SectorMap& map) {
  // BandTop counts a gap after the last band too, which is taken off here to get the true bottom
  // of the grid.
  int grid_bottom = BandTop(map, Sides(map)) - kBandGap;
  int legend_top = grid_bottom + kBandGap + 6;
  // The minimum of 420 leaves room for the legend and title on a narrow map; it holds below 33
  // cylinders, as 70 + 33 * 10 + 20 = 420.
  int width = std::max(kLeft + Cylinders(map) * kCellWidth + kRight, 420);
  int height = legend_top + static_cast<int>(Legend().size()) * kLegendRow + 8;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) +
                    "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<title>" + Escaped(map.title) + "</title>\n";
  // SVG paints in document order, so the white ground has to come before everything else that is
  // drawn.
  svg += Rect(0, 0, width, height, "#ffffff", "");
  svg += "<text x=\"8\" y=\"20\" font-size=\"15\" font-weight=\"bold\">" + Escaped(map.title) + "</text>\n";
  svg += Rulers(map) + Cells(map);
  int row = legend_top;
  for (const LegendEntry& entry : Legend()) {
    svg += Rect(kLeft, row, 12, 12, entry.colour, "");
    svg += Text(kLeft + 18, row + 10, entry.text);
    row += kLegendRow;
  }
  return svg + "</svg>\n";
}

}  // namespace app::disk_tools
