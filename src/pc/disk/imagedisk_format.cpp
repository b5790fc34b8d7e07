/*
 * Turns the bytes of an ImageDisk file into a DiskImage and back. ParseImd walks the file once
 * through a Reader, which checks bounds on each step, and gives up with a message at the first
 * track or sector record it cannot take whole. SerializeImd writes the header and then each track
 * in the order the parser expects: five header bytes, the sector numbers, the optional maps, the
 * sector records. KindOf and TypeOf are inverses for types 1 to 8, and ModeOf mirrors the parser's
 * use of kModeRates, so a change to one side needs the same change on the other.
 */
#include "pc/disk/imagedisk_format.h"

#include <algorithm>
#include <ctime>
#include <span>

namespace pc {

namespace {

constexpr uint8_t kCommentEnd = 0x1A;
constexpr uint8_t kHasCylinderMap = 0x80;
constexpr uint8_t kHasHeadMap = 0x40;

// Mode byte: 0..2 FM at 500/300/250 kbps, 3..5 MFM at the same rates.
constexpr DataRate kModeRates[3] = {DataRate::k500kbps, DataRate::k300kbps, DataRate::k250kbps};

// ImageDisk has no mode for 1 Mbps: such a track is kept as one at 500 kbps.
uint8_t ModeOf(const DiskTrack& track) {
  // The cast needs the enum values of the other three rates to be 0, 1 and 2 in the order of
  // kModeRates. MFM at 250 kbps gives 2 + 3 = 5, which ParseImd takes apart again as 5 % 3 = 2 and
  // not below 3.
  uint8_t rate_index = track.rate == DataRate::k1000kbps ? 0 : static_cast<uint8_t>(track.rate);
  return static_cast<uint8_t>(track.frequency_modulation ? rate_index : rate_index + 3);
}

// Sector data record types 1..8: bit 0 clear = compressed (one byte repeated);
// (type-1)/2 selects normal, deleted, error, deleted with error.
struct RecordKind {
  bool compressed, deleted, crc_error;
};
RecordKind KindOf(uint8_t type) {
  // Type 6 gives index 5, binary 101: compressed, not deleted, with a CRC error. Type 0 gives -1,
  // which sets all three flags, so the caller must test for 0 itself.
  int index = type - 1;
  return {(index & 1) != 0, (index >> 1 & 1) != 0, (index >> 2 & 1) != 0};
}
uint8_t TypeOf(const RecordKind& kind) {
  return static_cast<uint8_t>(1 + (kind.compressed ? 1 : 0) + (kind.deleted ? 2 : 0) +
                              (kind.crc_error ? 4 : 0));
}

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // Hands out a pointer into the file's bytes, not a copy. On failure the position stays put. The
  // subtraction cannot wrap as long as pos_ is at most the size, which Take keeps and Seek leaves
  // to its caller.
  bool Take(size_t count, const uint8_t** out) {
    if (bytes_.size() - pos_ < count) return false;
    *out = bytes_.data() + pos_;
    pos_ += count;
    return true;
  }
  bool Byte(uint8_t* out) {
    const uint8_t* p;
    if (!Take(1, &p)) return false;
    *out = *p;
    return true;
  }
  void Seek(size_t pos) { pos_ = pos; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

std::optional<DiskImage> Fail(std::string* error, const std::string& message) {
  if (error) *error = "damaged ImageDisk file: " + message;
  return std::nullopt;
}

bool IsUniform(std::span<const uint8_t> data) {
  // Looks for the first two neighbours that differ; data of one byte has none and counts as
  // uniform.
  return std::adjacent_find(data.begin(), data.end(), std::not_equal_to<>()) == data.end();
}

// A record's data is the track's sector size: longer data is cut, shorter padded with zeros.
void AppendSectorRecord(const DiskSector& sector, std::span<const uint8_t> data, size_t sector_bytes,
                        std::vector<uint8_t>& out) {
  std::span<const uint8_t> kept = data.first(std::min(data.size(), sector_bytes));
  size_t padding = sector_bytes - kept.size();
  // One repeated byte must stand for the padding too. In a 512-byte track, 128 bytes of E5h need
  // 384 zeros after them and are written in full, while 128 zeros still shrink to one byte.
  bool compressed = IsUniform(kept) && (padding == 0 || kept[0] == 0);
  out.push_back(TypeOf({compressed, sector.deleted, sector.crc_error}));
  if (compressed) {
    out.push_back(kept[0]);
    return;
  }
  out.insert(out.end(), kept.begin(), kept.end());
  out.insert(out.end(), padding, 0);
}

// The file's size when no sector is compressed: all it can take, reserved at once.
size_t LargestImdBytes(const DiskImage& disk, size_t header_bytes) {
  size_t bytes = header_bytes + 1;
  for (const auto& [where, track] : disk.tracks) {
    size_t sector_bytes = SectorBytes(track.sectors.empty() ? 2 : track.sectors.front().size_code);
    // Five header bytes per track; per sector its number, a byte in each of the two maps and the
    // record type, then the data. Nine sectors of 512 bytes take at most 5 + 9 * 516 = 4649.
    bytes += 5 + track.sectors.size() * (4 + sector_bytes);
  }
  return bytes;
}

std::string FreshHeader() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "IMD 1.18: %d/%m/%Y %H:%M:%S\r\n", &local);
  return text;
}

}  // namespace

std::optional<DiskImage> ParseImd(const std::vector<uint8_t>& bytes, std::string* error) {
  auto end_of_comment = std::find(bytes.begin(), bytes.end(), kCommentEnd);
  const std::string_view start(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!start.starts_with(kImdSignature) || end_of_comment == bytes.end()) return Fail(error, "no header");
  DiskImage disk;
  // The signature stays in the comment, so SerializeImd can write it back unchanged as the whole
  // header.
  disk.comment.assign(bytes.begin(), end_of_comment);
  Reader in(bytes);
  in.Seek(static_cast<size_t>(end_of_comment - bytes.begin()) + 1);
  while (!in.AtEnd()) {
    uint8_t mode, cylinder, head_and_flags, count, size_code;
    if (!in.Byte(&mode) || !in.Byte(&cylinder) || !in.Byte(&head_and_flags) || !in.Byte(&count) ||
        !in.Byte(&size_code))
      return Fail(error, "track header cut short");
    if (mode > 5) return Fail(error, "unknown track mode");
    if (size_code > 6) return Fail(error, "sector size table not supported");
    int head = head_and_flags & 0x0F;
    DiskTrack track;
    track.rate = kModeRates[mode % 3];
    track.frequency_modulation = mode < 3;
    // A map left null means that the track header's own cylinder or head holds for all its
    // sectors. The maps must be taken in this order, as they follow one another in the file.
    const uint8_t *numbers, *cylinders = nullptr, *heads = nullptr;
    if (!in.Take(count, &numbers) ||
        ((head_and_flags & kHasCylinderMap) && !in.Take(count, &cylinders)) ||
        ((head_and_flags & kHasHeadMap) && !in.Take(count, &heads)))
      return Fail(error, "sector maps cut short");
    size_t sector_bytes = SectorBytes(size_code);
    track.data.reserve(count * sector_bytes);
    for (int i = 0; i < count; ++i) {
      DiskSector sector;
      sector.cylinder = cylinders ? cylinders[i] : cylinder;
      sector.head = heads ? heads[i] : static_cast<uint8_t>(head);
      sector.number = numbers[i];
      sector.size_code = size_code;
      uint8_t type;
      if (!in.Byte(&type) || type > 8) return Fail(error, "bad sector record");
      RecordKind kind = KindOf(type);
      sector.readable = type != 0;
      sector.deleted = sector.readable && kind.deleted;
      sector.crc_error = sector.readable && kind.crc_error;
      // Added even when unreadable, so that the sector's address is still found on the track and
      // only its data is missing.
      std::span<uint8_t> field = track.AddSector(sector);
      if (!sector.readable) continue;
      const uint8_t* data;
      if (!in.Take(kind.compressed ? 1 : sector_bytes, &data)) return Fail(error, "sector data cut short");
      if (kind.compressed)
        std::fill(field.begin(), field.end(), data[0]);
      else
        std::copy_n(data, sector_bytes, field.begin());
    }
    // Filed under the cylinder and head of the track header, whatever the maps say; a second
    // record for the same place replaces the first.
    disk.tracks[{cylinder, head}] = std::move(track);
  }
  return disk;
}

std::vector<uint8_t> SerializeImd(const DiskImage& disk) {
  std::string header = disk.comment.empty() ? FreshHeader() : disk.comment;
  std::vector<uint8_t> out;
  out.reserve(LargestImdBytes(disk, header.size()));
  out.insert(out.end(), header.begin(), header.end());
  out.push_back(kCommentEnd);
  for (const auto& entry : disk.tracks) {
    // Named apart, not bound: clang 14 lets no lambda capture a structured binding.
    const auto& where = entry.first;
    const auto& track = entry.second;
    // One size code per track in this format: the first sector's stands for all.
    uint8_t size_code = track.sectors.empty() ? 2 : track.sectors.front().size_code;
    // A map is written for the whole track as soon as one sector's address differs from the
    // track's place; otherwise the parser fills it in from the header.
    bool cylinder_map = std::any_of(track.sectors.begin(), track.sectors.end(),
                                    [&](const DiskSector& s) { return s.cylinder != where.cylinder; });
    bool head_map = std::any_of(track.sectors.begin(), track.sectors.end(),
                                [&](const DiskSector& s) { return s.head != where.head; });
    out.push_back(ModeOf(track));
    out.push_back(static_cast<uint8_t>(where.cylinder));
    out.push_back(static_cast<uint8_t>(where.head | (cylinder_map ? kHasCylinderMap : 0) |
                                       (head_map ? kHasHeadMap : 0)));
    out.push_back(static_cast<uint8_t>(track.sectors.size()));
    out.push_back(size_code);
    for (const auto& s : track.sectors) out.push_back(s.number);
    if (cylinder_map)
      for (const auto& s : track.sectors) out.push_back(s.cylinder);
    if (head_map)
      for (const auto& s : track.sectors) out.push_back(s.head);
    size_t sector_bytes = SectorBytes(size_code);
    for (size_t i = 0; i < track.sectors.size(); ++i) {
      if (track.sectors[i].readable)
        AppendSectorRecord(track.sectors[i], track.SectorData(i), sector_bytes, out);
      else
        out.push_back(0);  // data unavailable
    }
  }
  return out;
}

}  // namespace pc
