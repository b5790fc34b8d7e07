#include "support/copier.h"

#include <sstream>

namespace harness {

std::string StartSettings::ConfigFile() const {
  auto two_digits = [](int value) { return std::string{char('0' + value / 10), char('0' + value % 10)}; };
  std::string text;
  for (const std::string& line : {std::string(1, source_drive), std::string(1, target_drive), source_type, target_type,
                                  verify, sides, temp_path, source_file, target_file, two_digits(start_track),
                                  two_digits(end_track)}) {
    text += line + "\r\n";
  }
  return text;
}

std::string DefaultConfigFile() { return StartSettings{}.ConfigFile(); }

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
  const std::string left = "│", right = "║";
  std::istringstream lines(screen);
  std::string line, cells;
  for (int row = 1; std::getline(lines, line); ++row) {
    if (row < 9 || row > 12) continue;
    size_t from = line.find(left);
    size_t to = from == std::string::npos ? from : line.find(right, from);
    if (to != std::string::npos) cells += line.substr(from + left.size(), to - from - left.size());
  }
  return cells;
}

}  // namespace harness
