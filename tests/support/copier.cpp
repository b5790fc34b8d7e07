#include "support/copier.h"

#include <algorithm>
#include <sstream>

namespace harness {

// Spelled out rather than written by StartSettings: the writer is what the tests check.
std::string DefaultConfigFile() {
  return "A\r\nA\r\n1.2M\r\n1.2M\r\nDisable\r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n79\r\n";
}

std::string Answer(const std::string& prompt) { return "expect \"" + prompt + "\"\nkey enter\n"; }

std::string TrackSymbol(const PcHarness& h, int cylinder, int side) {
  const ScreenCell cell = TrackCell(cylinder, side);
  return h.Text(cell.column, cell.row, 1);
}

uint8_t TrackColour(const PcHarness& h, int cylinder, int side) {
  const ScreenCell cell = TrackCell(cylinder, side);
  return h.Attribute(cell.column, cell.row);
}

std::string TrackMapCells(const std::string& screen) {
  // The first of the four rows is labelled "Side:0": a terminal of 24 rows shows the map a
  // row higher. Its right bar is double, or single where a terminal draws lines of one kind.
  const std::string left = "│";
  std::istringstream lines(screen);
  std::string line, cells;
  for (int map_rows = 0; map_rows < 4 && std::getline(lines, line);) {
    if (map_rows == 0 && line.find("Side:0") == std::string::npos) continue;
    ++map_rows;
    const size_t from = line.find(left);
    if (from == std::string::npos) continue;
    const size_t inner = from + left.size();
    const size_t to = std::min(line.find("║", inner), line.find(left, inner));
    if (to != std::string::npos) cells += line.substr(inner, to - inner);
  }
  return cells;
}

}  // namespace harness
