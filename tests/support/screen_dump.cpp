/*
 * Cuts the track map's symbols out of screen text, joining its rows into one string.
 */
#include "support/screen_dump.h"

#include <sstream>

namespace harness {

std::string TrackMapCells(const std::string& screen) {
  const std::string left = "│", right = "║";
  std::istringstream lines(screen);
  std::string line, cells;
  for (int row = 1; std::getline(lines, line); ++row) {
    if (row < 9 || row > 12) continue;
    size_t from = line.find(left);
    // Without a left bar the search is skipped and npos carried on, so the line adds nothing.
    size_t to = from == std::string::npos ? from : line.find(right, from);
    if (to != std::string::npos) cells += line.substr(from + left.size(), to - from - left.size());
  }
  return cells;
}

}  // namespace harness
