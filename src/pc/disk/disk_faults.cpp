/*
 * Parses a faults text into DiskFaults and answers which faults a given sector has. The text goes
 * line by line through one FaultsParser, which gathers places and seed in its own members and
 * stops at the first bad line, so a caller gets either the whole list or a message. Track-wide and
 * single-sector faults are stored under separate keys and merged only when For is asked, so the
 * order of lines in a valid text does not matter.
 */
#include "pc/disk/disk_faults.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

#include "pc/host/printable.h"
#include "pc/host/host_read.h"

namespace pc {

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr const char* kForms =
    "seed N, C/H[/S] fails N [status XXh], C/H[/S] rate P [status XXh], C/H[/S] weak or C/H[/S] writes-wrong";

// True only when the number fills the whole text: "12x" and "" are refused, as is a value past max
// or too big for Number. The value may have been overwritten even so, and callers give up on
// false.
template <typename Number>
bool ParseWhole(std::string_view text, Number max, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// C/H or C/H/S, in decimal.
std::optional<DiskFaults::Place> ParsePlace(std::string_view text) {
  std::vector<std::string_view> parts;
  // An empty part is kept, so that "5/1/" gives three parts and fails on the last instead of
  // passing for the whole track 5/1.
  for (size_t start = 0;;) {
    size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  int cylinder = 0, head = 0, sector = DiskFaults::kWholeTrack;
  if (parts.size() < 2 || parts.size() > 3 || !ParseWhole(parts[0], 255, cylinder) || !ParseWhole(parts[1], 1, head))
    return std::nullopt;
  if (parts.size() == 3 && !ParseWhole(parts[2], 255, sector)) return std::nullopt;
  return DiskFaults::Place{cylinder, head, sector};
}

// A status a read can end with, as the messages write it: 04h.
std::optional<uint8_t> ParseStatus(std::string_view text) {
  unsigned value = 0;
  // Exactly two digits and the h: 4h is refused, while 04h and 10h are read as hexadecimal, giving
  // 4 and 16.
  if (text.size() != 3 || (text[2] != 'h' && text[2] != 'H')) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + 2, value, 16);
  if (error != std::errc() || end != text.data() + 2) return std::nullopt;
  for (uint8_t status : {disk_status::kAddressMarkNotFound, disk_status::kSectorNotFound, disk_status::kCrcError,
                         disk_status::kControllerFailure, disk_status::kSeekFailed, disk_status::kTimeOut})
    if (value == status) return status;
  return std::nullopt;
}

// A probability as a fixed decimal ("0.25", ".5", "1"), its digits read here: the library's
// floating-point from_chars would bring the maths library into every start-up.
bool ParseRate(std::string_view text, double& rate) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A lone point and a second digit before the point are refused. Nine digits at most keep parts
  // and scale whole numbers that a double holds exactly.
  if ((whole.empty() && fraction.empty()) || whole.size() > 1 || fraction.size() > 9 || !digits(whole) ||
      !digits(fraction))
    return false;
  double parts = 0, scale = 1;
  for (char c : fraction) {
    parts = parts * 10 + (c - '0');
    scale *= 10;
  }
  // "0.25" gives parts 25 and scale 100, so 0 + 0.25; "1.5" passes the digit checks and is refused
  // by the limit below.
  rate = (whole.empty() ? 0 : whole[0] - '0') + parts / scale;
  return rate <= 1;
}

class FaultsParser {
 public:
  std::optional<DiskFaults> Parse(std::string_view text, std::string* error) {
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      std::string why;
      if (!ParseLine(line.substr(0, line.find('#')), number, why)) {
        *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
      }
    }
    return faults_;
  }

 private:
  bool ParseLine(const std::string& line, int number, std::string& why) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) return true;
    if (words[0] == "seed") {
      // A seed_line_ of 0 stands for no seed so far, which works because line numbers start at 1.
      if (seed_line_) return Fail(why, "the seed is given already (line " + std::to_string(seed_line_) + ")");
      seed_line_ = number;
      if (words.size() == 2 && ParseWhole(words[1], UINT64_MAX, faults_.seed)) return true;
      return Fail(why, "expected seed N, a whole number");
    }
    std::optional<DiskFaults::Place> place = ParsePlace(words[0]);
    if (!place) return Fail(why, Quoted(Printable(words[0])) + " is no C/H or C/H/S (cylinder 0-255, head 0-1, sector 0-255)");
    if (words.size() < 2) return Fail(why, "a place needs its fault: " + std::string(kForms));
    const std::string& kind = words[1];
    // Both fails and rate share one key, since a place has room for one way of failing: 3/0/5
    // fails 2 and then 3/0/5 rate 0.5 is refused, while 3/0/5 weak may stand beside either.
    const std::string given = kind == "rate" || kind == "fails" ? "fails or rate" : kind;
    auto [earlier, fresh] = lines_.try_emplace({*place, given}, number);
    if (!fresh) return Fail(why, words[0] + " has a " + given + " line already (line " + std::to_string(earlier->second) + ")");
    SectorFaults& faults = faults_.places[*place];
    if (kind == "weak" || kind == "writes-wrong") {
      if (words.size() != 2) return Fail(why, kind + " takes nothing after it");
      (kind == "weak" ? faults.weak : faults.writes_wrong) = true;
      return true;
    }
    if (kind == "fails" || kind == "rate") return ParseFailing(words, faults, why);
    return Fail(why, "unknown fault " + Quoted(Printable(kind)) + " (" + kForms + ")");
  }

  static bool ParseFailing(const std::vector<std::string>& words, SectorFaults& faults, std::string& why) {
    const bool counted = words[1] == "fails";
    const bool with_status = words.size() == 5 && words[3] == "status";
    if (words.size() != 3 && !with_status) return Fail(why, "expected " + words[1] + (counted ? " N" : " P") + " [status XXh]");
    if (counted && !ParseWhole(words[2], UINT64_MAX, faults.failing_reads))
      return Fail(why, "fails takes a whole number of reads, not " + Quoted(Printable(words[2])));
    if (!counted && !ParseRate(words[2], faults.rate))
      return Fail(why, "rate takes a probability from 0 to 1, such as 0.25, not " + Quoted(Printable(words[2])));
    faults.failing = counted ? SectorFaults::Failing::kFirstReads : SectorFaults::Failing::kAtRate;
    // Without a status the field keeps the CRC error it starts with.
    if (!with_status) return true;
    std::optional<uint8_t> status = ParseStatus(words[4]);
    if (!status) return Fail(why, "status is one of 02h, 04h, 10h, 20h, 40h or 80h, not " + Quoted(Printable(words[4])));
    faults.status = *status;
    return true;
  }

  static bool Fail(std::string& why, std::string message) {
    why = std::move(message);
    return false;
  }

  DiskFaults faults_;
  int seed_line_ = 0;
  std::map<std::pair<DiskFaults::Place, std::string>, int> lines_;  // which line gave each fault of each place
};

}  // namespace

SectorFaults DiskFaults::For(int cylinder, int head, uint8_t number) const {
  SectorFaults merged;
  // A track's key has -1 for the sector, which no uint8_t number can equal, so the two lookups
  // never meet the same entry.
  auto track = places.find({cylinder, head, kWholeTrack});
  if (track != places.end()) merged = track->second;
  auto own = places.find({cylinder, head, number});
  if (own == places.end()) return merged;
  const SectorFaults& sector = own->second;
  // The four fields go over as a set, so a sector's line without a status fails with the CRC error
  // even where its track names another.
  if (sector.failing != SectorFaults::Failing::kNever) {
    merged.failing = sector.failing;
    merged.failing_reads = sector.failing_reads;
    merged.rate = sector.rate;
    merged.status = sector.status;
  }
  // These only add up: a sector cannot switch off what its track has. With 3/0 weak and 3/0/5
  // fails 2, sector 5 fails its first two reads and is weak too.
  merged.weak |= sector.weak;
  merged.writes_wrong |= sector.writes_wrong;
  return merged;
}

std::optional<DiskFaults> ParseDiskFaults(std::string_view text, std::string* error) {
  return FaultsParser().Parse(text, error);
}

std::optional<DiskFaults> ReadDiskFaults(const std::string& path, std::string* error) {
  std::optional<std::vector<uint8_t>> bytes = ReadHostFile(path, {.most_bytes = kMaxFileBytes}, error);
  if (!bytes) return std::nullopt;
  std::optional<DiskFaults> faults = ParseDiskFaults(std::string(bytes->begin(), bytes->end()), error);
  // Only a parse error gets the path put in front here; a failed read has returned above with the
  // message as it stood.
  if (!faults) *error = Quoted(path) + " " + *error;
  return faults;
}

}  // namespace pc
