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
  // row higher. The cells are between a row's second and third bar, double or single (a
  // terminal may draw lines of one kind only).
  const auto next_bar = [](const std::string& line, size_t from) {
    return std::min(line.find("║", from), line.find("│", from));
  };
  std::istringstream lines(screen);
  std::string line, cells;
  for (int map_rows = 0; map_rows < 4 && std::getline(lines, line);) {
    if (map_rows == 0 && line.find("Side:0") == std::string::npos) continue;
    ++map_rows;
    const size_t first = next_bar(line, 0);
    const size_t second = first == std::string::npos ? first : next_bar(line, first + 1);
    const size_t third = second == std::string::npos ? second : next_bar(line, second + 1);
    // Both bars are three bytes of UTF-8.
    if (third != std::string::npos) cells += line.substr(second + 3, third - second - 3);
  }
  return cells;
}

}  // namespace harness
