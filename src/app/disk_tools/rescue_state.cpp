/*
 * Keeps a rescue's state and carries it to and from lines of text, so that a stopped rescue can be
 * taken up again. Fresh starts a state with nothing tried; RescueNotes writes one as notes and
 * ParseRescueNotes reads them back. Sectors that read good at once get no note, and the parser
 * puts them back from the position, so the writer's test for leaving a sector out and the parser's
 * filling in must agree. The notes carry neither the sector data nor the created line, which the
 * caller has to restore.
 */
#include "app/disk_tools/rescue_state.h"

#include <cstdio>
#include <sstream>

#include "pc/host/sha256.h"

namespace app::disk_tools {

namespace {

constexpr const char* kFirstNote = "trackdup rescue 1";
// A letter's place here is the number of its status, both when written and when read, so a change
// in the enum's order needs the same change here.
constexpr const char kStatusLetters[] = "nbugf";  // in the order of RescueStatus

// RateOf must know each number given here, or ParseRescueNotes refuses the notes.
int KbpsOf(pc::DataRate rate) {
  switch (rate) {
    case pc::DataRate::k500kbps: return 500;
    case pc::DataRate::k300kbps: return 300;
    case pc::DataRate::k1000kbps: return 1000;
    default: return 250;
  }
}

std::optional<pc::DataRate> RateOf(int kbps) {
  if (kbps == 500) return pc::DataRate::k500kbps;
  if (kbps == 300) return pc::DataRate::k300kbps;
  if (kbps == 250) return pc::DataRate::k250kbps;
  if (kbps == 1000) return pc::DataRate::k1000kbps;
  return std::nullopt;
}

// A sector read good at its track's one read at pass 1, as nearly every sector of a disk
// is: its note is left out, and the track's place before the position tells it.
bool Plain(const RescueSector& sector) {
  return sector.status == RescueStatus::kGood && sector.tries == 1 && sector.failures == 0 && sector.others.empty();
}

// Once pass 2 is under way pass 1 has reached every track. During pass 1 only the tracks below
// next_track are done, as next_track itself is still to be read.
bool TrackReadAtFirstPass(const RescueState& state, int index) {
  return state.pass > 1 || index / state.geometry.sectors < state.next_track;
}

// With 2 heads and 9 sectors, index 49 is track 5, written as 2/1/5. Read good at its third try at
// pass 1, with last error 16, it gives "sector 2/1/5 g 3 2 1 16 0 1". ParseSectorNote reads the
// fields in this same order. last_error goes through int because a uint8_t would be written as a
// character.
std::string SectorNote(const RescueState& state, int index) {
  const RescueSector& sector = state.sectors[index];
  const DiskShape& g = state.geometry;
  int track = index / g.sectors;
  std::ostringstream note;
  note << "sector " << track / g.heads << '/' << track % g.heads << '/' << index % g.sectors + 1 << ' '
       << kStatusLetters[static_cast<int>(sector.status)] << ' ' << sector.tries << ' ' << sector.failures << ' '
       << sector.pass << ' ' << int{sector.last_error} << ' ' << (sector.error_data ? 1 : 0) << ' '
       << sector.kept_reads;
  for (const auto& [digest, count] : sector.others) note << ' ' << digest << ':' << count;
  return note.str();
}

bool Fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

// One "sector ..." note into the state; false when it is malformed or out of the disk.
bool ParseSectorNote(std::istringstream& in, RescueState* state) {
  int cylinder = -1, side = -1, number = -1, last_error = 0, error_data = 0;
  char slash1 = 0, slash2 = 0, letter = 0;
  RescueSector sector;
  in >> cylinder >> slash1 >> side >> slash2 >> number >> letter >> sector.tries >> sector.failures >>
      sector.pass >> last_error >> error_data >> sector.kept_reads;
  const DiskShape& g = state->geometry;
  // The length 5 leaves out the string's closing zero, so only the five letters match.
  const char* found = letter ? std::char_traits<char>::find(kStatusLetters, 5, letter) : nullptr;
  // Everything is checked before IndexOf is used, as a place outside the geometry would index
  // outside state->sectors or land on another sector.
  if (!in || slash1 != '/' || slash2 != '/' || !found || cylinder < 0 || cylinder >= g.cylinders || side < 0 ||
      side >= g.heads || number < 1 || number > g.sectors || last_error < 0 || last_error > 255)
    return false;
  sector.status = static_cast<RescueStatus>(found - kStatusLetters);
  sector.last_error = static_cast<uint8_t>(last_error);
  sector.error_data = error_data != 0;
  std::string other;
  // What is left of the line is digest:count pairs, perhaps none. A digest is hexadecimal, so the
  // first colon ends it.
  while (in >> other) {
    size_t colon = other.find(':');
    if (colon == std::string::npos) return false;
    sector.others.emplace_back(other.substr(0, colon), std::atoi(other.c_str() + colon + 1));
  }
  state->sectors[state->IndexOf(cylinder, side, number)] = std::move(sector);
  return true;
}

}  // namespace

RescueState RescueState::Fresh(const DiskShape& geometry, std::string created) {
  RescueState state;
  state.geometry = geometry;
  state.created = std::move(created);
  state.sectors.resize(geometry.SectorCount());
  return state;
}

std::string SectorDigest(const Sector& data) {
  pc::Sha256 hash;
  hash.Add(data);
  return hash.HexDigest().substr(0, 16);
}

// The geometry goes before the identity and sector notes because the parser refuses either of
// those until it knows the disk's size.
std::vector<std::string> RescueNotes(const RescueState& state) {
  const DiskShape& g = state.geometry;
  std::vector<std::string> notes = {kFirstNote};
  notes.push_back("geometry " + std::to_string(g.cylinders) + ' ' + std::to_string(g.heads) + ' ' +
                  std::to_string(g.sectors) + ' ' + std::to_string(KbpsOf(g.rate)));
  notes.push_back("position " + std::to_string(state.pass) + ' ' + std::to_string(state.next_track) + ' ' +
                  (state.finished ? '1' : '0'));
  for (const IdentitySector& identity : state.identity)
    notes.push_back("identity " + std::to_string(identity.index) + ' ' + identity.digest);
  for (int index = 0; index < static_cast<int>(state.sectors.size()); ++index)
    if (state.sectors[index].status != RescueStatus::kNotTried && !Plain(state.sectors[index]))
      notes.push_back(SectorNote(state, index));
  return notes;
}

// Lines before the first note are skipped, and so are later ones whose first word is not known.
// One bad note refuses the whole state, with that line quoted in why, rather than resuming from
// part of it.
std::optional<RescueState> ParseRescueNotes(const std::vector<std::string>& lines, std::string* why) {
  size_t at = 0;
  while (at < lines.size() && lines[at] != kFirstNote) ++at;
  if (at == lines.size()) return Fail(why, "it was not made by a rescue"), std::nullopt;
  RescueState state;
  bool have_geometry = false;
  for (++at; at < lines.size(); ++at) {
    std::istringstream in(lines[at]);
    std::string word;
    in >> word;
    bool good = true;
    if (word == "geometry") {
      int kbps = 0;
      in >> state.geometry.cylinders >> state.geometry.heads >> state.geometry.sectors >> kbps;
      auto rate = RateOf(kbps);
      // The limits are checked before the vector is sized, which keeps it to 100 * 2 * 64 = 12800
      // sectors at most.
      good = in && rate && state.geometry.cylinders > 0 && state.geometry.cylinders <= 100 &&
             state.geometry.heads >= 1 && state.geometry.heads <= 2 && state.geometry.sectors > 0 &&
             state.geometry.sectors <= 64;
      if (good) state.geometry.rate = *rate, state.sectors.resize(state.geometry.SectorCount());
      have_geometry = good;
    } else if (word == "position") {
      int finished = 0;
      in >> state.pass >> state.next_track >> finished;
      state.finished = finished != 0;
      good = in && state.pass >= 1 && state.next_track >= 0;
    } else if (word == "identity") {
      IdentitySector identity;
      in >> identity.index >> identity.digest;
      good = in && have_geometry && identity.index >= 0 && identity.index < state.geometry.SectorCount();
      state.identity.push_back(identity);
    } else if (word == "sector") {
      good = have_geometry && ParseSectorNote(in, &state);
    }
    if (!good) return Fail(why, "its rescue notes are damaged: \"" + lines[at] + "\""), std::nullopt;
  }
  if (!have_geometry) return Fail(why, "its rescue notes give no geometry"), std::nullopt;
  // Done after all lines are read, since it needs both the final position and every sector note.
  // With "position 1 3 0" and 9 sectors a track, indexes 0 to 26 without a note become good and 27
  // onwards stay not tried. Without a position note the defaults, pass 1 and track 0, fill in
  // nothing.
  for (int index = 0; index < static_cast<int>(state.sectors.size()); ++index) {
    RescueSector& sector = state.sectors[index];
    if (sector.status != RescueStatus::kNotTried || !TrackReadAtFirstPass(state, index)) continue;
    sector.status = RescueStatus::kGood;
    // Together with the failures left at 0 and no other values, these are what Plain asks of a
    // sector left out of the notes.
    sector.tries = sector.pass = sector.kept_reads = 1;
  }
  return state;
}

}  // namespace app::disk_tools
