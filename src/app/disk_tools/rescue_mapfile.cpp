#include "app/disk_tools/rescue_mapfile.h"

#include <cinttypes>
#include <cstdio>

namespace app::disk_tools {

namespace {

constexpr std::string_view kNotePrefix = "# rescue: ";
constexpr std::string_view kStartPrefix = "# Start time:   ";

std::string Hex(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, width, value);
  return text;
}

}  // namespace

char MapfileStatus(const RescueSector& sector) {
  switch (sector.status) {
    case RescueStatus::kNotTried: return '?';
    case RescueStatus::kGood:
    case RescueStatus::kUnconfirmed: return '+';
    default: return '-';
  }
}

std::string MapfileText(const RescueState& state, std::string_view started, std::string_view now) {
  const uint64_t track_bytes = uint64_t(state.geometry.sectors) * kSectorBytes;
  const bool first_pass = state.pass == 1;
  const bool finished = state.finished;
  std::string text = "# Mapfile. Created by Trackdup rescue\n# Command line: trackdup rescue\n";
  text += std::string(kStartPrefix) + std::string(started) + "\n# Current time: " + std::string(now) + "\n";
  text += finished ? "# Finished\n"
                   : first_pass ? "# Copying non-tried blocks... Pass 1 (forwards)\n"
                                : "# Retrying bad sectors... Retry " + std::to_string(state.pass - 1) + " (forwards)\n";
  for (const std::string& note : RescueNotes(state)) text += std::string(kNotePrefix) + note + "\n";
  text += "# current_pos  current_status  current_pass\n";
  text += Hex(uint64_t(state.next_track) * track_bytes, 8) + "     " + (finished ? '+' : first_pass ? '?' : '-') +
          "               " + std::to_string(state.pass) + "\n";
  text += "#      pos        size  status\n";
  for (size_t start = 0; start < state.sectors.size();) {
    char status = MapfileStatus(state.sectors[start]);
    size_t end = start + 1;
    while (end < state.sectors.size() && MapfileStatus(state.sectors[end]) == status) ++end;
    text += Hex(start * kSectorBytes, 8) + "  " + Hex((end - start) * kSectorBytes, 8) + "  " + status + "\n";
    start = end;
  }
  return text;
}

std::optional<MapfileNotes> ReadMapfileNotes(std::string_view text) {
  MapfileNotes found;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with(kNotePrefix)) found.notes.emplace_back(line.substr(kNotePrefix.size()));
    if (line.starts_with(kStartPrefix)) found.started = line.substr(kStartPrefix.size());
  }
  if (found.notes.empty()) return std::nullopt;
  return found;
}

}  // namespace app::disk_tools
