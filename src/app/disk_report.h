// What the INT 13h requests of a run say about each disk: the tracks read, written,
// formatted, verified and failed, as a JSON report, a short summary, and totals.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/json_writer.h"
#include "pc/disk/disk_request_log.h"

namespace app {

struct FailedTrack {
  int drive = 0, disk = 0, cylinder = 0, head = 0;
  const pc::DiskRequest* last = nullptr;  // the failed request that ends the track's story
};

struct CutTrack {
  int drive = 0, disk = 0, cylinder = 0, head = 0;
  int sectors_read = 0, track_sectors = 0;
};

// A track's outcome is that of the last request that moved it (pc::TrackStory).
struct DiskTotals {
  int requests = 0;
  int tracks_read = 0, tracks_written = 0, tracks_formatted = 0, tracks_verified = 0;
  std::vector<FailedTrack> failed;  // by drive, cylinder and side
  // Tracks whose last request wrote them whole from sector 1 and left more sectors on them
  // than it wrote (`last` is that write): data of one format on a disk of another, such as
  // a 1.2M disk's tracks on a 1.44M disk, which no image reader takes for the 1.2M disk.
  std::vector<FailedTrack> other_format;
  // Tracks read that hold more sectors than the reads reached: a disk of a layout the copier
  // does not copy, such as DMF, read as a 1.44M disk.
  std::vector<CutTrack> left_out;
  int tracks_moved = 0;             // tracks with any request that moved them
  // Tracks that a check after the copy read back other than the source (`last` is null).
  std::vector<FailedTrack> differing;
};

// Costs the same whether the log keeps its requests or not.
DiskTotals TallyDiskRequests(const pc::DiskRequestLog& log);

// "A:", "B:" (the drive of a request's DL).
std::string DriveName(int drive);

// "CRC error", "sector not found", ... for a BIOS status code.
std::string DiskStatusName(uint8_t status);
// "10h"
std::string HexStatus(uint8_t status);

// The members "drives" (every disk each drive held, its requests and tracks) and "totals",
// into the object `json` is writing. The requests are those the log kept (KeepRequests).
// The tracks a check after the copy found differing (DiskTotals::differing) are failed
// tracks of the totals too, with the operation "check" and no status.
void WriteDiskRequests(JsonWriter& json, const pc::DiskRequestLog& log, std::span<const FailedTrack> differing = {});

// Members written before the log's: a job's description.
using ReportHead = std::function<void(JsonWriter&)>;

// Raised whenever a member changes meaning or goes; new members keep it.
constexpr int kReportFormatVersion = 2;

// The report as one JSON object: the run's record (run_record.h), the head's members, why
// the run was refused before it started (or null), then the log's.
void WriteDiskReport(JsonWriter& json, const pc::DiskRequestLog& log, const ReportHead& head = nullptr,
                     const std::string& refused = "", std::span<const FailedTrack> differing = {});

// Writes the report to the file at `path`; false when it could not be written whole.
bool WriteDiskReport(const std::string& path, const pc::DiskRequestLog& log, const ReportHead& head = nullptr,
                     const std::string& refused = "", std::span<const FailedTrack> differing = {});

// "read 159, written 160, formatted 0, verified 0, failed 1 tracks" and a line for each
// failed track, "  A: 5/1: 10h CRC error (read)", or "  B: 3/1: differs from the source".
std::string DiskSummary(const DiskTotals& totals);
// One line for a run that had tracks fail: "2 tracks failed, the first A: 5/1: 10h CRC
// error (read)"; `totals.failed` must not be empty.
std::string FailedTracksLine(const DiskTotals& totals);

// What a run says when tracks were written onto a disk of another format: which drive, how
// many tracks, and how a new disk is given its kind.
std::string OtherFormatWarning(const DiskTotals& totals);

// What was left out of tracks that hold more sectors than were read: "A: 160 tracks hold
// more sectors than were read: 3 sectors a track left out (18 read of 21)"; "" for none.
std::string SectorsLeftOut(const DiskTotals& totals);

}  // namespace app
