#include "app/disk_report.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

#include "pc/disk/disk_medium.h"
#include "pc/disk/diskette_drives.h"
#include "pc/host/output_file.h"
#include "pc/host/printable.h"

namespace pc {

namespace {

using namespace int13;

using Track = std::pair<int, int>;  // cylinder, side
using DiskKey = std::pair<int, int>;  // drive, disk (-1: no disk)

struct DiskRequests {
  std::vector<const DiskRequest*> drive_level;  // resets and DASD types
  std::map<Track, std::vector<const DiskRequest*>> tracks;
};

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

std::string DriveName(int drive) {
  if (drive == 0 || drive == 1) return std::string(1, static_cast<char>('A' + drive)) + ":";
  return "drive " + HexStatus(static_cast<uint8_t>(drive));
}

// The last request that moved the track, and what the track's requests achieved.
struct TrackStory {
  const DiskRequest* last = nullptr;
  bool read = false, written = false, formatted = false, verified = false;
};

TrackStory StoryOf(const std::vector<const DiskRequest*>& requests) {
  TrackStory story;
  for (const DiskRequest* request : requests) {
    if (!request->MovesTrack()) continue;
    story.last = request;
    if (request->status != disk_status::kOk) continue;
    story.read |= request->function == kReadSectors;
    story.written |= request->function == kWriteSectors;
    story.formatted |= request->function == kFormatTrack;
    story.verified |= request->function == kVerifySectors;
  }
  return story;
}

std::string Outcome(const TrackStory& story) {
  if (story.last == nullptr) return "not moved";
  return story.last->status == disk_status::kOk ? "ok" : "failed";
}

void WriteRequest(std::ostringstream& out, const DiskRequest& request, size_t number) {
  out << "{\"n\": " << number << ", \"operation\": " << JsonString(OperationName(request.function));
  if (request.function == kSetDasdType) out << ", \"type\": " << int{request.count};
  if (request.OnTrack() && request.function != kFormatTrack) {
    out << ", \"first_sector\": " << int{request.first_sector} << ", \"sectors\": " << int{request.count}
        << ", \"sectors_done\": " << int{request.sectors_done};
  }
  if (request.function == kFormatTrack) out << ", \"sectors\": " << int{request.count};
  out << ", \"status\": " << JsonString(HexStatus(request.status))
      << ", \"status_text\": " << JsonString(DiskStatusName(request.status));
  if (request.OnTrack() && request.function != kFormatTrack) {
    out << ", \"first_failing_sector\": ";
    if (auto failing = request.FirstFailingSector()) {
      out << *failing;
    } else {
      out << "null";
    }
  }
  out << "}";
}

template <typename Items, typename Write>
void WriteList(std::ostringstream& out, const Items& items, const std::string& indent, Write write) {
  if (items.empty()) {
    out << "[]";
    return;
  }
  out << "[\n";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out << ",\n";
    first = false;
    out << indent << "  ";
    write(item);
  }
  out << "\n" << indent << "]";
}

size_t NumberOf(const DiskRequestLog& log, const DiskRequest* request) {
  return static_cast<size_t>(request - log.requests().data()) + 1;
}

}  // namespace

std::string HexStatus(uint8_t status) {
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
    case disk_status::kCrcError: return "CRC error";
    case disk_status::kControllerFailure: return "controller failure";
    case disk_status::kSeekFailed: return "seek failed";
    case disk_status::kTimeOut: return "time-out (no disk)";
    default: return "status " + HexStatus(status);
  }
}

std::string JsonString(const std::string& text) {
  // Printable leaves no control byte and no broken UTF-8, so only quotes and backslashes remain.
  std::string out = "\"";
  for (char c : Printable(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

DiskTotals TallyDiskRequests(const DiskRequestLog& log) {
  DiskTotals totals;
  totals.requests = static_cast<int>(log.requests().size());
  for (const auto& [key, group] : Group(log)) {
    for (const auto& [track, requests] : group.tracks) {
      TrackStory story = StoryOf(requests);
      if (story.last == nullptr) continue;
      ++totals.tracks_moved;
      totals.tracks_read += story.read;
      totals.tracks_written += story.written;
      totals.tracks_formatted += story.formatted;
      totals.tracks_verified += story.verified;
      if (story.last->status != disk_status::kOk) totals.failed.push_back({key.first, key.second, track.first, track.second, story.last});
    }
  }
  return totals;
}

std::string DiskSummary(const DiskTotals& totals) {
  std::ostringstream out;
  out << "read " << totals.tracks_read << ", written " << totals.tracks_written << ", formatted "
      << totals.tracks_formatted << ", verified " << totals.tracks_verified << ", failed " << totals.failed.size()
      << " tracks\n";
  for (const FailedTrack& track : totals.failed) {
    out << "  " << DriveName(track.drive) << " " << track.cylinder << "/" << track.head << ": "
        << HexStatus(track.last->status) << " " << DiskStatusName(track.last->status) << " ("
        << OperationName(track.last->function) << ")\n";
  }
  return out.str();
}

std::string DiskReportJson(const DiskRequestLog& log, const std::string& job) {
  std::map<DiskKey, DiskRequests> groups = Group(log);
  DiskTotals totals = TallyDiskRequests(log);
  std::ostringstream out;
  out << "{\n";
  if (!job.empty()) out << "  \"job\": " << job << ",\n";
  out << "  \"drives\": ";
  std::vector<int> drives = {0, 1};  // and any other drive number a program asked for
  for (const auto& [key, group] : groups)
    if (key.first > drives.back()) drives.push_back(key.first);
  WriteList(out, drives, "  ", [&](int drive) {
    std::vector<int> disks;
    for (int disk = -1; disk < static_cast<int>(drive <= 1 ? log.disks(drive).size() : 0); ++disk)
      if (disk >= 0 || groups.count({drive, disk})) disks.push_back(disk);
    out << "{\"drive\": " << JsonString(DriveName(drive)) << ", \"disks\": ";
    WriteList(out, disks, "    ", [&](int disk) {
      const DiskRequests& group = groups[{drive, disk}];
      if (disk < 0) {
        out << "{\"path\": null, \"form\": \"no disk\"";
      } else {
        const HeldDisk& held = log.disks(drive)[static_cast<size_t>(disk)];
        out << "{\"path\": " << JsonString(held.path) << ", \"form\": " << JsonString(held.form)
            << ", \"kind\": " << JsonString(held.five_inch ? "5.25-inch" : "3.5-inch")
            << ", \"write_protected\": " << (held.write_protected ? "true" : "false");
      }
      out << ",\n       \"requests\": ";
      WriteList(out, group.drive_level, "       ",
                [&](const DiskRequest* request) { WriteRequest(out, *request, NumberOf(log, request)); });
      out << ",\n       \"tracks\": ";
      WriteList(out, group.tracks, "       ", [&](const auto& entry) {
        const auto& [track, requests] = entry;
        out << "{\"cylinder\": " << track.first << ", \"side\": " << track.second
            << ", \"outcome\": " << JsonString(Outcome(StoryOf(requests))) << ", \"requests\": ";
        WriteList(out, requests, "         ",
                  [&](const DiskRequest* request) { WriteRequest(out, *request, NumberOf(log, request)); });
        out << "}";
      });
      out << "}";
    });
    out << "}";
  });
  out << ",\n  \"totals\": {\"requests\": " << totals.requests << ", \"tracks_read\": " << totals.tracks_read
      << ", \"tracks_written\": " << totals.tracks_written << ", \"tracks_formatted\": " << totals.tracks_formatted
      << ", \"tracks_verified\": " << totals.tracks_verified << ", \"tracks_failed\": " << totals.failed.size()
      << ",\n    \"failed_tracks\": ";
  WriteList(out, totals.failed, "    ", [&](const FailedTrack& track) {
    out << "{\"drive\": " << JsonString(DriveName(track.drive)) << ", \"path\": ";
    if (track.disk >= 0 && track.drive <= 1) {
      out << JsonString(log.disks(track.drive)[static_cast<size_t>(track.disk)].path);
    } else {
      out << "null";
    }
    out << ", \"cylinder\": " << track.cylinder
        << ", \"side\": " << track.head << ", \"operation\": " << JsonString(OperationName(track.last->function))
        << ", \"status\": " << JsonString(HexStatus(track.last->status))
        << ", \"status_text\": " << JsonString(DiskStatusName(track.last->status)) << "}";
  });
  out << "}\n}\n";
  return out.str();
}

bool WriteDiskReport(const std::string& path, const DiskRequestLog& log, const std::string& job) {
  std::string why;
  return WriteOutputFile(path, DiskReportJson(log, job), &why);
}

}  // namespace pc
