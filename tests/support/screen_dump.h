// Questions about a screen as text, one row a line: a terminal's capture or a dump file.
#pragma once
#include <string>

namespace harness {

// The symbols of the track map's four rows (rows 9..12, between the frame's bars).
std::string TrackMapCells(const std::string& screen);

}  // namespace harness
