#include "pc/disk/marginal_medium.h"

#include <vector>

namespace pc {

namespace {

// What a draw is for, so the draws of one read for different ends are unrelated.
enum class Purpose : uint64_t { kFailing = 1, kBadReadBytes, kWeakBytes, kWrittenBytes };

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A number fixed by the seed, the sector, which of its reads or writes it is and what for.
uint64_t Draw(uint64_t seed, const DiskFaults::Place& place, uint64_t nth, Purpose purpose) {
  const auto [cylinder, head, number] = place;
  uint64_t x = seed;
  for (uint64_t part : {uint64_t(cylinder), uint64_t(head), uint64_t(number), nth, uint64_t(purpose)})
    x = SplitMix(x ^ part);
  return x;
}

double Unit(uint64_t draw) { return static_cast<double>(draw >> 11) * 0x1.0p-53; }

// One to four bytes in a row, each made different.
void Spoil(std::span<uint8_t, kBiosSectorBytes> data, uint64_t draw) {
  const size_t length = 1 + (draw >> 16) % 4;
  const size_t start = draw % (kBiosSectorBytes - 3);
  for (size_t i = 0; i < length; ++i) data[start + i] ^= static_cast<uint8_t>(1 + (draw >> (24 + 8 * i)) % 255);
}

std::span<uint8_t, kBiosSectorBytes> SectorOf(std::span<uint8_t> data, size_t i) {
  return std::span<uint8_t, kBiosSectorBytes>(data.data() + i * kBiosSectorBytes, kBiosSectorBytes);
}

}  // namespace

MarginalMedium::MarginalMedium(std::unique_ptr<DiskMedium> disk, DiskFaults faults)
    : disk_(std::move(disk)), faults_(std::move(faults)) {}

uint8_t MarginalMedium::Reread(const DiskFaults::Place& place, uint8_t status,
                               std::span<uint8_t, kBiosSectorBytes> data) {
  const auto [cylinder, head, number] = place;
  const SectorFaults faults = faults_.For(cylinder, head, static_cast<uint8_t>(number));
  Counts& counts = counts_[place];
  ++counts.reads;
  if (status != disk_status::kOk) return status;  // the disk's own failure
  const bool fails =
      faults.failing == SectorFaults::Failing::kFirstReads
          ? counts.reads <= faults.failing_reads
          : faults.failing == SectorFaults::Failing::kAtRate &&
                Unit(Draw(faults_.seed, place, counts.reads, Purpose::kFailing)) < faults.rate;
  if (fails) {
    // A CRC error comes with the data as they were read: wrong somewhere.
    if (faults.status == disk_status::kCrcError) Spoil(data, Draw(faults_.seed, place, counts.reads, Purpose::kBadReadBytes));
    return faults.status;
  }
  ++counts.good_reads;
  // The first good read is right, and the right data stay the ones read most often.
  if (faults.weak && counts.good_reads % 3 == 2) Spoil(data, Draw(faults_.seed, place, counts.good_reads, Purpose::kWeakBytes));
  return disk_status::kOk;
}

uint8_t MarginalMedium::ReadSectors(int cylinder, int head, uint8_t first, DataRate rate, std::span<uint8_t> data,
                                    size_t* done) {
  *done = 0;
  size_t disk_done = 0;
  const uint8_t disk_result = disk_->ReadSectors(cylinder, head, first, rate, data, &disk_done);
  // The disk reached the sectors it gave and the one it stopped at; each is one read.
  for (size_t i = 0; i <= disk_done && i < data.size() / kBiosSectorBytes; ++i) {
    const uint8_t given = i < disk_done ? disk_status::kOk : disk_result;
    const uint8_t status = Reread({cylinder, head, static_cast<uint8_t>(first + i)}, given, SectorOf(data, i));
    if (status != disk_status::kOk) return status;
    *done = i + 1;
  }
  return disk_status::kOk;
}

uint8_t MarginalMedium::WriteSectors(int cylinder, int head, uint8_t first, DataRate rate,
                                     std::span<const uint8_t> data, size_t* done) {
  std::vector<uint8_t> stored(data.begin(), data.end());
  for (size_t i = 0; i < stored.size() / kBiosSectorBytes; ++i) {
    const DiskFaults::Place place{cylinder, head, static_cast<uint8_t>(first + i)};
    if (!faults_.For(cylinder, head, static_cast<uint8_t>(first + i)).writes_wrong) continue;
    Spoil(SectorOf(stored, i), Draw(faults_.seed, place, ++counts_[place].writes, Purpose::kWrittenBytes));
  }
  return disk_->WriteSectors(cylinder, head, first, rate, stored, done);
}

uint8_t MarginalMedium::ReadSector(int cylinder, int head, uint8_t number, DataRate rate,
                                   std::span<uint8_t, kBiosSectorBytes> data) {
  size_t done = 0;
  return ReadSectors(cylinder, head, number, rate, data, &done);
}

uint8_t MarginalMedium::WriteSector(int cylinder, int head, uint8_t number, DataRate rate,
                                    std::span<const uint8_t, kBiosSectorBytes> data) {
  size_t done = 0;
  return WriteSectors(cylinder, head, number, rate, data, &done);
}

uint8_t MarginalMedium::FormatTrack(int cylinder, int head, DataRate rate, std::span<const SectorAddress> sectors) {
  return disk_->FormatTrack(cylinder, head, rate, sectors);
}

SaveOutcome MarginalMedium::Save(std::string* message) { return disk_->Save(message); }

void MarginalMedium::MarkUnread(int cylinder, int head, uint8_t number, bool crc_error) {
  disk_->MarkUnread(cylinder, head, number, crc_error);
}

std::optional<int> MarginalMedium::SectorsOnTrack(int cylinder, int head) { return disk_->SectorsOnTrack(cylinder, head); }

bool MarginalMedium::changed_while_read() const { return disk_->changed_while_read(); }

}  // namespace pc
