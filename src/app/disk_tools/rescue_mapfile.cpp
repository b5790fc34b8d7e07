/*
 * Writes a rescue's state as mapfile text and picks the rescue's notes out of such text again.
 * MapfileText puts down the header, the notes, the position and the status runs; ReadMapfileNotes
 * goes by line prefixes alone and passes over position and runs, which are there for other tools.
 * Both directions share the prefix constants, so changing one makes mapfiles already written
 * unreadable here.
 */
#include "app/disk_tools/rescue_mapfile.h"

#include <cinttypes>
#include <cstdio>

namespace app::disk_tools {

namespace {

constexpr std::string_view kNotePrefix = "# rescue: ";
// Does not begin with kNotePrefix, nor the other way round, so a line falls into one set at most.
constexpr std::string_view kNextNotePrefix = "# rescue next: ";
// No note from RescueNotes may begin with this word, or TakeNote would take it for the digest.
constexpr std::string_view kImageNote = "image ";
constexpr std::string_view kStartPrefix = "# Start time:   ";

// `width` counts the digits after 0x and is a minimum: 4608 at width 8 gives 0x00001200, and a
// larger value grows longer instead of being cut.
std::string Hex(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, width, value);
  return text;
}

std::string NoteLines(std::string_view prefix, const ImagedState& imaged) {
  std::string lines;
  for (const std::string& note : RescueNotes(imaged.state)) lines += std::string(prefix) + note + "\n";
  return lines + std::string(prefix) + std::string(kImageNote) + imaged.image_digest + "\n";
}

// One note line into the set it belongs to.
void TakeNote(std::string_view note, MapfileState& into) {
  if (note.starts_with(kImageNote))
    into.image_digest = note.substr(kImageNote.size());
  else
    into.notes.emplace_back(note);
}

}  // namespace

char MapfileStatus(const RescueSector& sector) {
  switch (sector.status) {
    case RescueStatus::kNotTried: return '?';
    case RescueStatus::kGood:
    case RescueStatus::kUnconfirmed: return '+';
    // Bad and unformatted sectors both land here, so neighbours of the two kinds share one run.
    default: return '-';
  }
}

std::string MapfileText(const ImagedState& current, std::string_view now, const ImagedState* next) {
  const RescueState& state = current.state;
  const uint64_t track_bytes = uint64_t(state.geometry.sectors) * kSectorBytes;
  const bool first_pass = state.pass == 1;
  const bool finished = state.finished;
  std::string text = "# Mapfile. Created by Trackdup rescue\n# Command line: trackdup rescue\n";
  text += std::string(kStartPrefix) + state.created + "\n# Current time: " + std::string(now) + "\n";
  text += finished ? "# Finished\n"
                   : first_pass ? "# Copying non-tried blocks... Pass 1 (forwards)\n"
                                : "# Retrying bad sectors... Retry " + std::to_string(state.pass - 1) + " (forwards)\n";
  text += NoteLines(kNotePrefix, current);
  if (next) text += NoteLines(kNextNotePrefix, *next);
  text += "# current_pos  current_status  current_pass\n";
  text += Hex(uint64_t(state.next_track) * track_bytes, 8) + "     " + (finished ? '+' : first_pass ? '?' : '-') +
          "               " + std::to_string(state.pass) + "\n";
  text += "#      pos        size  status\n";
  // Joins neighbours of equal status, leaving no gaps: the letters + + - + give three lines, of 2,
  // 1 and 1 sectors.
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
    if (line.starts_with(kNotePrefix)) TakeNote(line.substr(kNotePrefix.size()), found.current);
    if (line.starts_with(kNextNotePrefix))
      TakeNote(line.substr(kNextNotePrefix.size()), found.next ? *found.next : found.next.emplace());
    if (line.starts_with(kStartPrefix)) found.started = line.substr(kStartPrefix.size());
  }
  // An image line alone is not enough, nor are notes for the next image: the current set must hold
  // a note.
  if (found.current.notes.empty()) return std::nullopt;
  return found;
}

}  // namespace app::disk_tools
