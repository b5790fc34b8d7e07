/*
 * Turns the log of a run's INT 13h requests into a JSON report, totals and lines of text. Two
 * paths lead out of the log: WriteDrives groups the kept requests by drive, disk and track and
 * writes them one by one, while TallyDiskRequests reduces the log's track stories to counts and
 * lists of tracks, which WriteTotals and the text functions put into words. Both paths pass
 * pointers to requests instead of copies, so the log must outlive them and stay unchanged
 * meanwhile. Tracks that a check found differing come from the caller and have no request behind
 * them: their `last` is null and must not be followed.
 */
#include "app/disk_report.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>

#include "pc/disk/disk_medium.h"
#include "pc/disk/diskette_drives.h"
#include "app/options/option_values.h"
#include "app/run_record.h"
#include "pc/host/background.h"
#include "pc/host/output_file.h"

namespace app {

namespace {

using namespace pc::int13;
namespace disk_status = pc::disk_status;
using pc::DiskRequest;
using pc::DiskRequestLog;
using pc::HeldDisk;

using Track = std::pair<int, int>;  // cylinder, side
using DiskKey = std::pair<int, int>;  // drive, disk (-1: no disk)

// The requests of one DiskKey, as pointers into the log. Within a track they keep the order they
// were made in, which StoryOf depends on.
struct DiskRequests {
  std::vector<const DiskRequest*> drive_level;  // resets and DASD types
  std::map<Track, std::vector<const DiskRequest*>> tracks;
};

// Sorts the requests into disks and tracks in one pass. The maps order the report: drives and
// disks ascending, with disk -1 before a drive's real disks, and tracks by cylinder, then side.
std::map<DiskKey, DiskRequests> Group(const DiskRequestLog& log) {
  std::map<DiskKey, DiskRequests> groups;
  for (const DiskRequest& request : log.requests()) {
    DiskRequests& group = groups[{request.drive, request.disk}];
    if (request.OnTrack()) {
      group.tracks[{request.cylinder, request.head}].push_back(&request);
    } else {
      group.drive_level.push_back(&request);
    }
  }
  return groups;
}

// A function without a name here still gets a text: 41h becomes "function 41h".
std::string OperationName(uint8_t function) {
  switch (function) {
    case kResetDisks: return "reset";
    case kReadSectors: return "read";
    case kWriteSectors: return "write";
    case kVerifySectors: return "verify";
    case kFormatTrack: return "format";
    case kSetDasdType: return "set type";
    default: return "function " + HexStatus(function);
  }
}

// Replays the requests in the order given. The order matters, since the story's outcome is that of
// the last request that moved the track.
pc::TrackStory StoryOf(const std::vector<const DiskRequest*>& requests) {
  pc::TrackStory story;
  for (const DiskRequest* request : requests) story.Add(*request);
  return story;
}

// "  B: 0/0: 15 sectors written, 18 on the track"
std::string OtherFormatLine(const FailedTrack& track) {
  // Follows both `last` and `track_sectors` without a test, so it is only for entries of
  // DiskTotals::other_format.
  return "  " + DriveName(track.drive) + " " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) +
         ": " + std::to_string(track.last->count) + " sectors written, " + std::to_string(*track.last->track_sectors) +
         " on the track\n";
}

// A track can have requests and still no `last`, when none of them moved it; that is told apart
// from a failure.
std::string Outcome(const pc::TrackStory& story) {
  if (!story.last) return "not moved";
  return story.last->status == disk_status::kOk ? "ok" : "failed";
}

void WriteRequest(JsonWriter& json, const DiskRequestLog& log, const DiskRequest& request) {
  json.BeginObject(JsonWriter::Layout::kOneLine);
  // The request's place in the whole log, counted from 1, found by pointer distance. `request`
  // must therefore be an element of log.requests() itself: a copy would give a meaningless number.
  // The numbers let a reader put requests back in run order after they were split up by disk and
  // track.
  json.Key("n").Number(&request - log.requests().data() + 1);
  json.Key("operation").String(OperationName(request.function));
  // For this function `count` carries the DASD type, not a number of sectors.
  if (request.function == kSetDasdType) json.Key("type").Number(request.count);
  // Reads, writes and verifies have a sector range and progress to tell. A format covers the whole
  // track, so it gets only its sector count below.
  const bool transfer = request.OnTrack() && request.function != kFormatTrack;
  if (transfer) {
    json.Key("first_sector").Number(request.first_sector);
    json.Key("sectors").Number(request.count);
    json.Key("sectors_done").Number(request.sectors_done);
  }
  if (request.function == kFormatTrack) json.Key("sectors").Number(request.count);
  json.Key("status").String(HexStatus(request.status));
  json.Key("status_text").String(DiskStatusName(request.status));
  if (transfer) {
    // The key is written for each transfer, with null when no sector failed, so that a reader of
    // the JSON need not test whether it is there.
    json.Key("first_failing_sector");
    if (auto failing = request.FirstFailingSector()) {
      json.Number(*failing);
    } else {
      json.Null();
    }
  }
  if (request.track_sectors) json.Key("track_sectors").Number(*request.track_sectors);
  json.EndObject();
}

void WriteRequests(JsonWriter& json, const DiskRequestLog& log, const std::vector<const DiskRequest*>& requests) {
  json.BeginArray();
  for (const DiskRequest* request : requests) WriteRequest(json, log, *request);
  json.EndArray();
}

// size_WHEN and sha256_WHEN of the disk's file, null when there was none.
void WriteFileFacts(JsonWriter& json, const std::string& when, const std::optional<FileFacts>& facts) {
  json.Key("size_" + when);
  if (facts) json.Number(static_cast<int64_t>(facts->size));
  else json.Null();
  json.Key("sha256_" + when);
  if (facts) json.String(facts->sha256);
  else json.Null();
}

// The disks' files as the run left them, by path: hashed side by side, and while the
// requests of the disks before them are written.
using FactsByPath = std::map<std::string, pc::InBackground<std::optional<FileFacts>>>;

// Starts one background hash for each distinct path. The count() test comes before Start, so a
// file held several times, or in both drives, is hashed once. The task owns copies of the path and
// of the last save, both taken here on the calling thread, and so does not reach into the log
// while it runs.
FactsByPath HashDisksAfter(const DiskRequestLog& log) {
  FactsByPath after;
  for (int drive : {0, 1})
    for (const HeldDisk& held : log.disks(drive))
      if (!after.count(held.path))
        after.emplace(held.path, pc::InBackground<std::optional<FileFacts>>::Start(
                                      [path = held.path, saved = log.last_save(held.path)] { return FactsAfter(path, saved); }));
  return after;
}

// Writes one disk of a drive, or for `disk` -1 the requests made while the drive was empty, which
// have no file and so no size or hash. For a real disk `drive` must be 0 or 1 and `disk` an index
// into log.disks(drive).
void WriteDisk(JsonWriter& json, const DiskRequestLog& log, int drive, int disk, const DiskRequests& group,
               const FactsByPath& after) {
  json.BeginObject();
  if (disk < 0) {
    json.Key("path").Null();
    json.Key("form").String("no disk");
  } else {
    const HeldDisk& held = log.disks(drive)[static_cast<size_t>(disk)];
    json.Key("path").String(held.path);
    json.Key("form").String(held.form);
    json.Key("kind").String(held.five_inch ? "5.25-inch" : "3.5-inch");
    json.Key("write_protected").Bool(held.write_protected);
    WriteFileFacts(json, "before", FactsBefore(held.path));
    // at() finds the path because HashDisksAfter went through the same disks of both drives. The
    // result is asked for only here, so the hashes of later disks can go on meanwhile.
    WriteFileFacts(json, "after", after.at(held.path).get());
  }
  json.Key("requests");
  WriteRequests(json, log, group.drive_level);
  json.Key("tracks").BeginArray();
  for (const auto& [track, requests] : group.tracks) {
    json.BeginObject();
    json.Key("cylinder").Number(track.first);
    json.Key("side").Number(track.second);
    json.Key("outcome").String(Outcome(StoryOf(requests)));
    json.Key("requests");
    WriteRequests(json, log, requests);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

void WriteDrives(JsonWriter& json, const DiskRequestLog& log) {
  // Started before anything is grouped or written, so that the hashing overlaps with that work.
  const FactsByPath after = HashDisksAfter(log);
  std::map<DiskKey, DiskRequests> groups = Group(log);
  std::vector<int> drives = {0, 1};  // and any other drive number a program asked for
  // The keys come sorted by drive, so comparing with the last number is enough to add each further
  // drive once and in order: keys of drives 0, 2, 2 and 128 give 0, 1, 2, 128.
  for (const auto& [key, group] : groups)
    if (key.first > drives.back()) drives.push_back(key.first);
  json.Key("drives").BeginArray();
  for (int drive : drives) {
    json.BeginObject();
    json.Key("drive").String(DriveName(drive));
    json.Key("disks").BeginArray();
    // Disks are asked of the log for drives 0 and 1 only; a higher number can have just the "no
    // disk" entry.
    const int held = static_cast<int>(drive <= 1 ? log.disks(drive).size() : 0);
    // Held disks are listed even when no request reached them: groups[] then makes an empty group.
    // The entry for -1 appears only if requests were made without a disk. With two disks held and
    // no such requests, disks 0 and 1 are written.
    for (int disk = -1; disk < held; ++disk)
      if (disk >= 0 || groups.count({drive, disk})) WriteDisk(json, log, drive, disk, groups[{drive, disk}], after);
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
}

void WriteLeftOut(JsonWriter& json, const DiskTotals& totals) {
  json.Key("tracks_with_sectors_left_out").BeginArray();
  for (const CutTrack& track : totals.left_out) {
    json.BeginObject(JsonWriter::Layout::kOneLine);
    json.Key("drive").String(DriveName(track.drive));
    json.Key("cylinder").Number(track.cylinder);
    json.Key("side").Number(track.head);
    json.Key("sectors_read").Number(track.sectors_read);
    json.Key("track_sectors").Number(track.track_sectors);
    json.EndObject();
  }
  json.EndArray();
}

// Shared by the JSON and the text lines, so both word a differing track alike.
constexpr const char* kDiffersText = "differs from the source";  // a track a check found other

// A failed track's drive and the path of its disk, or null.
void WriteFailedPlace(JsonWriter& json, const DiskRequestLog& log, const FailedTrack& track) {
  json.Key("drive").String(DriveName(track.drive));
  json.Key("path");
  // The order of these tests counts: a negative disk is ruled out before the cast to size_t, and a
  // drive above 1 before log.disks is asked for it.
  if (track.disk >= 0 && track.drive <= 1 && static_cast<size_t>(track.disk) < log.disks(track.drive).size()) {
    json.String(log.disks(track.drive)[static_cast<size_t>(track.disk)].path);
  } else {
    json.Null();
  }
  json.Key("cylinder").Number(track.cylinder);
  json.Key("side").Number(track.head);
}

// The log knows nothing of the check after the copy, so `differing` comes separately and is added
// here: 3 failed tracks and 2 differing ones make tracks_failed 5, and failed_tracks lists the 3
// first.
void WriteTotals(JsonWriter& json, const DiskRequestLog& log, std::span<const FailedTrack> differing) {
  DiskTotals totals = TallyDiskRequests(log);
  json.Key("totals").BeginObject();
  json.Key("requests").Number(totals.requests);
  json.Key("tracks_read").Number(totals.tracks_read);
  json.Key("tracks_written").Number(totals.tracks_written);
  json.Key("tracks_formatted").Number(totals.tracks_formatted);
  json.Key("tracks_verified").Number(totals.tracks_verified);
  json.Key("tracks_failed").Number(static_cast<int64_t>(totals.failed.size() + differing.size()));
  json.Key("failed_tracks").BeginArray();
  for (const FailedTrack& track : totals.failed) {
    json.BeginObject(JsonWriter::Layout::kOneLine);
    WriteFailedPlace(json, log, track);
    json.Key("operation").String(OperationName(track.last->function));
    json.Key("status").String(HexStatus(track.last->status));
    json.Key("status_text").String(DiskStatusName(track.last->status));
    json.EndObject();
  }
  for (const FailedTrack& track : differing) {
    json.BeginObject(JsonWriter::Layout::kOneLine);
    WriteFailedPlace(json, log, track);
    // No request stands behind a differing track, so the status is null, but the keys match those
    // of the other failed tracks.
    json.Key("operation").String("check").Key("status").Null().Key("status_text").String(kDiffersText);
    json.EndObject();
  }
  json.EndArray();
  json.Key("tracks_of_another_format").BeginArray();
  for (const FailedTrack& track : totals.other_format) {
    json.BeginObject(JsonWriter::Layout::kOneLine);
    json.Key("drive").String(DriveName(track.drive));
    json.Key("cylinder").Number(track.cylinder);
    json.Key("side").Number(track.head);
    json.Key("sectors_written").Number(track.last->count);
    json.Key("track_sectors").Number(*track.last->track_sectors);
    json.EndObject();
  }
  json.EndArray();
  WriteLeftOut(json, totals);
  json.EndObject();
}

}  // namespace

// 0 is "A:", 1 is "B:"; any other number is shown in hex, so 128 becomes "drive 80h".
std::string DriveName(int drive) {
  if (drive == 0 || drive == 1) return std::string(1, static_cast<char>('A' + drive)) + ":";
  return "drive " + HexStatus(static_cast<uint8_t>(drive));
}

std::string HexStatus(uint8_t status) {
  // Room for two hex digits and the terminator, with one to spare; a uint8_t never needs more
  // digits.
  char text[4];
  std::snprintf(text, sizeof text, "%02X", status);
  return std::string(text) + "h";
}

std::string DiskStatusName(uint8_t status) {
  switch (status) {
    case disk_status::kOk: return "success";
    case disk_status::kBadCommand: return "bad command";
    case disk_status::kAddressMarkNotFound: return "address mark not found";
    case disk_status::kWriteProtected: return "write-protected";
    case disk_status::kSectorNotFound: return "sector not found";
    case disk_status::kDiskChanged: return "disk changed";
    case disk_status::kCrcError: return "CRC error";
    case disk_status::kControllerFailure: return "controller failure";
    case disk_status::kSeekFailed: return "seek failed";
    case disk_status::kTimeOut: return "time-out (no disk)";
    default: return "status " + HexStatus(status);
  }
}

// Works from the log's track stories and not from its requests, which is why it does not depend on
// the requests being kept. `differing` stays empty: a caller that ran a check fills it in.
DiskTotals TallyDiskRequests(const DiskRequestLog& log) {
  DiskTotals totals;
  totals.requests = log.request_count();
  // The tally begins with the counts the log already holds and adds the story of each track it
  // still lists.
  pc::TrackCounts counts = log.ended_well();
  for (const auto& [track, story] : log.tracks()) {
    counts.Count(story);
    // A track that nothing moved goes through the counts but can be in none of the lists, which
    // need a last request.
    if (!story.last) continue;
    // `last` points at the story's request and is no copy, so the totals can be used only as long
    // as the log. The three tests below are independent: one track may enter several lists.
    const FailedTrack told{track.drive, track.disk, track.cylinder, track.head, &*story.last};
    if (story.Failed()) totals.failed.push_back(told);
    if (story.last->LeftOtherFormat()) totals.other_format.push_back(told);
    if (story.SectorsLeftOut() > 0)
      totals.left_out.push_back(
          {track.drive, track.disk, track.cylinder, track.head, story.read_to, story.held_when_read});
  }
  totals.tracks_moved = counts.moved;
  totals.tracks_read = counts.read;
  totals.tracks_written = counts.written;
  totals.tracks_formatted = counts.formatted;
  totals.tracks_verified = counts.verified;
  return totals;
}

namespace {

// "A: 5/1: 10h CRC error (read)"
// A track the check after the copy found other than the source has no failed request.
std::string FailedTrackText(const FailedTrack& track) {
  const std::string place = DriveName(track.drive) + " " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) + ": ";
  // Must come before the lines below, which follow `last`.
  if (!track.last) return place + kDiffersText;
  return place + HexStatus(track.last->status) + " " + DiskStatusName(track.last->status) + " (" +
         OperationName(track.last->function) + ")";
}

}  // namespace

// One of the two lists must hold a track, since front() is taken from `differing` when `failed` is
// empty. One failed track gives "1 track failed: ..."; two differing ones alone give "2 tracks
// failed, the first B: 3/1: differs from the source".
std::string FailedTracksLine(const DiskTotals& totals) {
  const size_t failed = totals.failed.size() + totals.differing.size();
  return std::to_string(failed) + (failed == 1 ? " track" : " tracks") + " failed" + (failed == 1 ? ": " : ", the first ") +
         FailedTrackText(totals.failed.empty() ? totals.differing.front() : totals.failed.front());
}

std::string DiskSummary(const DiskTotals& totals) {
  std::ostringstream out;
  out << "read " << totals.tracks_read << ", written " << totals.tracks_written << ", formatted "
      << totals.tracks_formatted << ", verified " << totals.tracks_verified << ", failed "
      << totals.failed.size() + totals.differing.size() << " tracks\n";
  // Differing tracks count as failed here as well, so the lines that follow match the number just
  // written.
  for (const auto* tracks : {&totals.failed, &totals.differing})
    for (const FailedTrack& track : *tracks) out << "  " << FailedTrackText(track) << "\n";
  if (!totals.other_format.empty())
    out << totals.other_format.size() << " tracks hold more sectors than were written to them: the disk is of another format\n";
  for (const FailedTrack& track : totals.other_format) out << OtherFormatLine(track);
  if (!totals.left_out.empty()) out << SectorsLeftOut(totals) << "\n";
  return out.str();
}

// Needs at least one entry in `other_format`. The sector numbers quoted are those of the first
// such track and stand as an example for the rest.
std::string OtherFormatWarning(const DiskTotals& totals) {
  const FailedTrack& first = totals.other_format.front();
  return DriveName(first.drive) + " holds a disk of another format than the data written to it: " +
         std::to_string(totals.other_format.size()) + " tracks hold more sectors than were written (" +
         std::to_string(*first.last->track_sectors) + " against " + std::to_string(first.last->count) +
         "); a new disk alone in the PC is 3.5-inch unless it is given kind=5.25";
}

std::string SectorsLeftOut(const DiskTotals& totals) {
  // Has to return here: on an empty list max_element gives end(), which is followed below.
  if (totals.left_out.empty()) return "";
  // Picks the track with the widest gap between what it holds and what was read; the first one
  // wins a tie.
  const auto most = std::max_element(totals.left_out.begin(), totals.left_out.end(), [](const auto& a, const auto& b) {
    return a.track_sectors - a.sectors_read < b.track_sectors - b.sectors_read;
  });
  // "up to" is added as soon as one track has other numbers than the widest. Tracks read 18 of 21
  // and 9 of 10 give "up to 3 sectors a track left out (18 read of 21)".
  const bool all_alike = std::all_of(totals.left_out.begin(), totals.left_out.end(), [&](const CutTrack& track) {
    return track.sectors_read == most->sectors_read && track.track_sectors == most->track_sectors;
  });
  return DriveName(most->drive) + " " + std::to_string(totals.left_out.size()) +
         " tracks hold more sectors than were read: " + (all_alike ? "" : "up to ") +
         std::to_string(most->track_sectors - most->sectors_read) + " sectors a track left out (" +
         std::to_string(most->sectors_read) + " read of " + std::to_string(most->track_sectors) + ")";
}

void WriteDiskRequests(JsonWriter& json, const DiskRequestLog& log, std::span<const FailedTrack> differing) {
  WriteDrives(json, log);
  WriteTotals(json, log, differing);
}

void WriteDiskReport(JsonWriter& json, const DiskRequestLog& log, const ReportHead& head, const std::string& refused,
                     std::span<const FailedTrack> differing) {
  const RunRecord& run = TheRunRecord();
  json.BeginObject();
  json.Key("format_version").Number(kReportFormatVersion);
  json.Key("program").String(run.program).Key("version").String(run.version);
  // "ended" is the moment this line runs, so the report should be written once the run is over.
  json.Key("started").String(run.started).Key("ended").String(UtcNow());
  json.Key("command_line").BeginArray(JsonWriter::Layout::kOneLine);
  for (const std::string& word : run.command_line) json.String(word);
  json.EndArray();
  // The head writes its members into the object that is already open, so it must leave every
  // object and array it begins closed.
  if (head) head(json);
  json.Key("refused");
  if (refused.empty()) json.Null();
  else json.String(refused);
  WriteDiskRequests(json, log, differing);
  json.EndObject();
}

bool WriteDiskReport(const std::string& path, const DiskRequestLog& log, const ReportHead& head,
                     const std::string& refused, std::span<const FailedTrack> differing) {
  // Written as it is made: a report of many disks is megabytes of text.
  const auto write = [&](const JsonWriter::Sink& sink) {
    JsonWriter json(sink);
    WriteDiskReport(json, log, head, refused, differing);
    return json.sunk();
  };
  // The flush is part of the answer: a write error can stay hidden in the stream's buffer until
  // the text is pushed out.
  if (path == kStandardOutput)
    return write([](std::string_view piece) { return static_cast<bool>(std::cout << piece); }) &&
           static_cast<bool>(std::cout << std::flush);
  std::string why;
  return pc::WriteOutputFileInPieces(path, write, &why);
}

}  // namespace app
