/*
 * Carries a rescue from loading its saved state to the last save. RunRescue loads or begins the
 * state, has SameDisk check the disk when an earlier run had already moved on, then hands over to
 * Run. Run walks the tracks pass by pass through Work. The reads that are to fill the image end in
 * TakeGoodRead or TakeFailedRead, which settle a sector's status and data. All of it works on the
 * one RescueState inside the RescueRun, and Checkpoint writes that state out, its pass and
 * next_track telling where a later run goes on.
 */
#include "app/disk_tools/rescue_engine.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace app::disk_tools {

namespace {

constexpr size_t kIdentitySectors = 4;

// The formatted text must fit in 64 bytes with its terminator, since strftime leaves the buffer
// undefined otherwise; both formats used here stay under 30 characters.
std::string LocalTime(std::time_t when, const char* format) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// One good read of a sector into what it has: the value read most often is kept (the
// earlier on a tie); a sector that failed before waits for a second agreeing read.
void TakeGoodRead(RescueSector& sector, const Sector& data, int pass) {
  ++sector.tries;
  if (!sector.Readable()) {
    sector.data = data;
    sector.kept_reads = 1;
    sector.pass = pass;
    sector.error_data = false;
    // A sector with no failure behind it is good at its first read; one that failed before is held
    // as unconfirmed, so later passes read it again.
    sector.status = sector.failures == 0 ? RescueStatus::kGood : RescueStatus::kUnconfirmed;
    return;
  }
  if (data == sector.data) {
    ++sector.kept_reads;
  } else {
    std::string digest = SectorDigest(data);
    auto other = std::find_if(sector.others.begin(), sector.others.end(),
                              [&](const auto& entry) { return entry.first == digest; });
    if (other == sector.others.end()) other = sector.others.insert(sector.others.end(), {digest, 0});
    // Reads A, B, B: A is kept with 1, the first B counts 1 and does not beat it, the second
    // counts 2 and takes over. A's digest then goes into B's old entry with its count of 1.
    // Digests are enough for the losing values, because the read that overtakes brings its own
    // bytes.
    if (++other->second > sector.kept_reads) {
      const int count = other->second;
      *other = {SectorDigest(sector.data), sector.kept_reads};
      sector.data = data;
      sector.kept_reads = count;
    }
  }
  if (sector.kept_reads >= 2) sector.status = RescueStatus::kGood;
}

void TakeFailedRead(RescueSector& sector, uint8_t status, std::span<const uint8_t> data) {
  ++sector.tries;
  ++sector.failures;
  sector.last_error = status;
  // A late failure on a sector already read adds to the counters but leaves its data and status
  // alone.
  if (sector.Readable()) return;
  sector.status = RescueStatus::kBad;
  // A CRC error's bytes are kept until better ones come: a later read that gives none (no
  // sector found) takes nothing away.
  if (status != pc::disk_status::kCrcError) return;
  sector.error_data = true;
  std::copy(data.begin(), data.end(), sector.data.begin());
}

class Rescuer {
 public:
  Rescuer(pc::DiskMedium& disk, const RescueOptions& options, RescueRun& run)
      : disk_(disk), options_(options), run_(run), state_(run.state), g_(run.state.geometry) {
    // Copied before any read changes the state, while it still matches what the files hold.
    if (options.image.form == RescueImageForm::kRaw) saved_ = run.state;
  }

  // The disk in the drive is the one the earlier run's image holds.
  bool SameDisk();
  void Run();

 private:
  void FirstPassTrack(int cylinder, int side);
  // Reads of the track's sectors not read yet; false when it had none.
  bool RetryTrack(int cylinder, int side);
  void SeekAway(int cylinder, int side);
  bool Checkpoint();
  bool Work(int track);

  pc::DiskMedium& disk_;
  const RescueOptions& options_;
  RescueRun& run_;
  RescueState& state_;
  // What a raw image and its mapfile hold, which a save goes over in steps (an ImageDisk
  // image is saved whole, in one step).
  std::optional<RescueState> saved_;
  const DiskShape& g_;
  std::chrono::steady_clock::time_point last_checkpoint_ = std::chrono::steady_clock::now();
};

// Takes a vote among the remembered sectors. One that fails to read has no vote, so 2 same, 1
// other and 1 failed passes, while a tie, or no vote at all, refuses. With no sectors remembered
// there is nothing to compare and the disk is accepted.
bool Rescuer::SameDisk() {
  int same = 0, other = 0;
  for (const IdentitySector& identity : state_.identity) {
    int track = identity.index / g_.sectors;
    Sector data{};
    ++run_.identity_reads;
    // With 9 sectors and 2 heads, index 20 is track 2, thus cylinder 1, side 0, sector 3.
    if (disk_.ReadSector(track / g_.heads, track % g_.heads, static_cast<uint8_t>(identity.index % g_.sectors + 1),
                         g_.rate, data) != pc::disk_status::kOk)
      continue;
    ++(SectorDigest(data) == identity.digest ? same : other);
  }
  if (state_.identity.empty() || same > other) return true;
  run_.end = RescueRun::End::kRefused;
  run_.message = "\"" + options_.image.image + "\" " +
                 (same + other == 0 ? "is the rescue of a disk that cannot be told apart now: its first sectors do not read"
                                    : "is the rescue of another disk");
  return false;
}

void Rescuer::FirstPassTrack(int cylinder, int side) {
  auto sector = [&](int number) -> RescueSector& { return state_.sectors[state_.IndexOf(cylinder, side, number)]; };
  if (disk_.SectorsOnTrack(cylinder, side) == 0) {
    for (int number = 1; number <= g_.sectors; ++number) sector(number).status = RescueStatus::kUnformatted;
    return;
  }
  std::vector<uint8_t> buffer(size_t(g_.sectors) * kSectorBytes);
  bool any_address = false;
  for (int number = 1; number <= g_.sectors;) {
    std::span<uint8_t> run(buffer.data() + (number - 1) * kSectorBytes, (g_.sectors - number + 1) * kSectorBytes);
    size_t done = 0;
    // Asks for everything from `number` to the track's end. If sector 4 of 9 fails, `done` is 3:
    // sectors 1 to 3 are taken, 4 is marked failed, and the next request starts at 5.
    uint8_t status = disk_.ReadSectors(cylinder, side, static_cast<uint8_t>(number), g_.rate, run, &done);
    ++run_.track_reads;
    for (size_t i = 0; i < done && number <= g_.sectors; ++i, ++number) {
      Sector data;
      std::copy_n(run.begin() + i * kSectorBytes, kSectorBytes, data.begin());
      TakeGoodRead(sector(number), data, 1);
      any_address = true;
    }
    if (number > g_.sectors) break;
    if (status == pc::disk_status::kOk) status = pc::disk_status::kSectorNotFound;  // a run cut short
    // Any other error counts as a sign that the track is formatted, so its failed sectors stay bad
    // and are tried again.
    any_address |= status != pc::disk_status::kAddressMarkNotFound;
    TakeFailedRead(sector(number), status, run.subspan(done * kSectorBytes, kSectorBytes));
    ++number;
  }
  if (any_address) return;
  // Replaces the bad status the failed reads gave, so that later passes do not spend tries on a
  // track without address marks.
  for (int number = 1; number <= g_.sectors; ++number) sector(number).status = RescueStatus::kUnformatted;
}

void Rescuer::SeekAway(int cylinder, int side) {
  // Goes to whichever end is farther: of 80 cylinders, 10 goes to 79 and 50 goes to 0.
  const int far = cylinder < g_.cylinders / 2 ? g_.cylinders - 1 : 0;
  int number = 1;
  for (int n = 1; n <= g_.sectors; ++n)
    if (state_.sectors[state_.IndexOf(far, side, n)].status == RescueStatus::kGood) {
      number = n;
      break;
    }
  Sector scratch;
  disk_.ReadSector(far, side, static_cast<uint8_t>(number), g_.rate, scratch);
  ++run_.seeks;
}

bool Rescuer::RetryTrack(int cylinder, int side) {
  bool worked = false;
  for (int number = 1; number <= g_.sectors; ++number) {
    RescueSector& sector = state_.sectors[state_.IndexOf(cylinder, side, number)];
    if (sector.status != RescueStatus::kBad && sector.status != RescueStatus::kUnconfirmed) continue;
    worked = true;
    SeekAway(cylinder, side);
    Sector data{};
    uint8_t status = disk_.ReadSector(cylinder, side, static_cast<uint8_t>(number), g_.rate, data);
    ++run_.sector_reads;
    if (status == pc::disk_status::kOk)
      TakeGoodRead(sector, data, state_.pass);
    else
      TakeFailedRead(sector, status, data);
  }
  return worked;
}

// Tells whether the track counts towards the next checkpoint: in pass 1 each does, later only one
// that had sectors to retry.
bool Rescuer::Work(int track) {
  const int cylinder = track / g_.heads, side = track % g_.heads;
  if (state_.pass > 1) return RetryTrack(cylinder, side);
  FirstPassTrack(cylinder, side);
  return true;
}

bool Rescuer::Checkpoint() {
  if (state_.identity.empty())
    for (int index = 0; index < static_cast<int>(state_.sectors.size()) && state_.identity.size() < kIdentitySectors;
         ++index) {
      const RescueSector& sector = state_.sectors[index];
      // Only sectors that never failed serve as identity, since a weak one could read differently
      // next time and vote against the right disk.
      if (sector.status == RescueStatus::kGood && sector.failures == 0)
        state_.identity.push_back({index, SectorDigest(sector.data)});
    }
  std::time_t now = options_.clock ? options_.clock() : std::time(nullptr);
  if (!SaveRescueImage(state_, saved_ ? *saved_ : state_, options_.image, LocalTime(now, "%Y-%m-%d %H:%M:%S"), &run_.message)) {
    run_.end = RescueRun::End::kFailed;
    return false;
  }
  // Must follow a successful save only: the next save describes the old image from this copy,
  // whose digest has to match the file.
  if (saved_) saved_ = state_;
  ++run_.checkpoints;
  last_checkpoint_ = std::chrono::steady_clock::now();
  return true;
}

void Rescuer::Run() {
  const int tracks = g_.cylinders * g_.heads;
  int since_checkpoint = 0;
  const int passes = std::max(1, options_.passes);
  // A finished rescue is left at one pass beyond its last. After 4 passes it stands at 5: asked
  // for 4 again it only saves, asked for 6 it runs passes 5 and 6.
  if (state_.finished && state_.pass <= passes) state_.finished = false;
  while (state_.pass <= passes) {
    for (; state_.next_track < tracks; ++state_.next_track) {
      if (options_.progress) options_.progress(state_);
      // Asked before the track is read, so the saved next_track is the one still to do.
      if (options_.stop && options_.stop()) {
        if (Checkpoint()) run_.end = RescueRun::End::kStopped;
        return;
      }
      if (Work(state_.next_track) && ++since_checkpoint >= options_.checkpoint_tracks &&
          std::chrono::steady_clock::now() - last_checkpoint_ >= options_.checkpoint_wait) {
        // The track is done, so the saved position must point past it, or a resumed run would read
        // it again. It is set back afterwards because the loop steps it too.
        state_.next_track += 1;
        if (!Checkpoint()) return;
        state_.next_track -= 1;
        since_checkpoint = 0;
      }
    }
    // Moved on before the save, so that a run resumed from it begins the next pass at track 0.
    ++state_.pass;
    state_.next_track = 0;
    // With nothing left to try again the passes to come have no work: the end's checkpoint
    // is the pass's too.
    if (std::none_of(state_.sectors.begin(), state_.sectors.end(), [](const RescueSector& sector) {
          return sector.status == RescueStatus::kBad || sector.status == RescueStatus::kUnconfirmed;
        })) {
      state_.pass = passes + 1;
      break;
    }
    if (since_checkpoint > 0 && !Checkpoint()) return;
    since_checkpoint = 0;
  }
  // Done before the last save, so a later run with more passes goes back only to the bad sectors.
  for (RescueSector& sector : state_.sectors)
    if (sector.status == RescueStatus::kUnconfirmed) sector.status = RescueStatus::kGood;
  state_.finished = true;
  // When this save fails, the end stays kFailed, as Checkpoint set it.
  if (Checkpoint()) run_.end = RescueRun::End::kDone;
}

}  // namespace

RescueRun RunRescue(pc::DiskMedium& disk, const DiskShape& geometry, const RescueOptions& options) {
  RescueRun run;
  const bool imd = options.image.form == RescueImageForm::kImageDisk;
  const std::string created = LocalTime(options.started, imd ? "IMD 1.18: %d/%m/%Y %H:%M:%S" : "%Y-%m-%d %H:%M:%S");
  std::optional<RescueState> state = LoadRescueImage(options.image, geometry, created, &run.message);
  if (!state) {
    run.end = RescueRun::End::kRefused;
    return run;
  }
  const bool earlier = state->pass > 1 || state->next_track > 0;
  // The state has to be in place before the Rescuer is built, which keeps references into it and
  // may copy it.
  run.state = std::move(*state);
  Rescuer rescuer(disk, options, run);
  if (earlier && !rescuer.SameDisk()) return run;
  rescuer.Run();
  return run;
}

}  // namespace app::disk_tools
