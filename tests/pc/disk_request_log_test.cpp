// The log's totals, kept as the requests come: the same whether it keeps every request (for
// a report) or only its tallies, across disks that leave their drive.
#include "pc/disk/disk_request_log.h"

#include <gtest/gtest.h>

#include "app/disk_report.h"
#include "pc/core/interrupt_numbers.h"
#include "pc/disk/disk_medium.h"

namespace pc {
namespace {

using namespace int13;

DiskRequest Request(uint8_t drive, uint8_t function, int cylinder, uint8_t head, uint8_t count, uint8_t status,
                    std::optional<uint8_t> track_sectors = std::nullopt) {
  DiskRequest request;
  request.drive = drive, request.function = function, request.cylinder = cylinder, request.head = head;
  request.count = count, request.first_sector = 1, request.status = status;
  request.sectors_done = status == disk_status::kOk ? count : 0;
  request.track_sectors = track_sectors;
  return request;
}

// Two disks in A: one after the other, and B: with one throughout.
void PlayRun(DiskRequestLog& log) {
  log.DiskInserted(0, {"one.img", "raw image"});
  log.DiskInserted(1, {"target.img", "raw image"});
  log.Record(Request(0, kReadSectors, 0, 0, 18, disk_status::kOk));
  log.Record(Request(0, kReadSectors, 1, 0, 18, disk_status::kCrcError));
  log.Record(Request(0, kReadSectors, 1, 0, 18, disk_status::kOk));  // a retry that worked
  log.Record(Request(0, kReadSectors, 2, 1, 18, disk_status::kCrcError));
  log.Record(Request(0, kReadSectors, 3, 0, 1, disk_status::kSectorNotFound));  // a probe: no track moved
  log.Record(Request(1, kWriteSectors, 0, 0, 15, disk_status::kOk, 18));
  log.DiskInserted(0, {"two.img", "raw image"});  // one.img leaves
  log.Record(Request(0, kWriteSectors, 0, 0, 18, disk_status::kCrcError));
  log.Record(Request(0, kFormatTrack, 0, 0, 18, disk_status::kOk));
  log.Record(Request(0, kWriteSectors, 0, 0, 18, disk_status::kOk, 18));
  log.Record(Request(0, kVerifySectors, 5, 1, 18, disk_status::kOk));
  log.DriveEmptied(0);
  log.Record(Request(0, kReadSectors, 0, 0, 18, disk_status::kTimeOut));
  log.Record(Request(1, kResetDisks, 0, 0, 0, disk_status::kOk));
}

TEST(DiskRequestLog, TotalsAreTheSameWithoutTheRequestsKept) {
  DiskRequestLog tallied, kept;
  kept.KeepRequests();
  PlayRun(tallied);
  PlayRun(kept);
  EXPECT_TRUE(tallied.requests().empty());
  EXPECT_EQ(kept.requests().size(), 12u);
  EXPECT_EQ(kept.requests()[6].disk, 1) << "stamped with two.img";
  for (const DiskRequestLog* log : {&tallied, &kept}) {
    const app::DiskTotals totals = app::TallyDiskRequests(*log);
    EXPECT_EQ(totals.requests, 12);
    EXPECT_EQ(totals.tracks_moved, 7);
    EXPECT_EQ(totals.tracks_read, 2) << "one.img's 0/0, and 1/0 after its retry";
    EXPECT_EQ(totals.tracks_written, 2);
    EXPECT_EQ(totals.tracks_formatted, 1);
    EXPECT_EQ(totals.tracks_verified, 1);
    EXPECT_EQ(app::DiskSummary(totals),
              "read 2, written 2, formatted 1, verified 1, failed 2 tracks\n"
              "  A: 0/0: 80h time-out (no disk) (read)\n"
              "  A: 2/1: 10h CRC error (read)\n"
              "1 tracks hold more sectors than were written to them: the disk is of another format\n"
              "  B: 0/0: 15 sectors written, 18 on the track\n");
    ASSERT_EQ(totals.failed.size(), 2u);
    EXPECT_EQ(totals.failed[0].disk, -1);
    EXPECT_EQ(totals.failed[1].disk, 0);
  }
}

// A track counts as written when any of its sectors reached the disk, though the write
// failed past them; a failed format or a write that moved nothing counts for nothing.
TEST(DiskRequestLog, TheCountsTellWhatReachedTheDisk) {
  DiskRequestLog log;
  log.DiskInserted(1, {"target.img", "raw image"});
  DiskRequest partly = Request(1, kWriteSectors, 0, 0, 18, disk_status::kSectorNotFound);
  partly.sectors_done = 15;
  log.Record(partly);
  log.Record(Request(1, kWriteSectors, 1, 0, 18, disk_status::kSectorNotFound));
  log.Record(Request(1, kFormatTrack, 2, 0, 18, disk_status::kTimeOut));
  log.Record(Request(1, kWriteSectors, 2, 0, 18, disk_status::kWriteProtected));
  const app::DiskTotals totals = app::TallyDiskRequests(log);
  EXPECT_EQ(totals.tracks_written, 1);
  EXPECT_EQ(totals.tracks_formatted, 0);
  EXPECT_EQ(totals.failed.size(), 3u) << "the partly written track failed all the same";
  const std::string summary = app::DiskSummary(totals);
  EXPECT_EQ(summary.substr(0, summary.find('\n')), "read 0, written 1, formatted 0, verified 0, failed 3 tracks");
}

// A read split at a DMA boundary ends in a single sector, which still counts as read; a
// track only probed is no track copied; what was left out outlives the disk's stay.
TEST(DiskRequestLog, TracksReadShortOfWhatTheyHoldAreTold) {
  DiskRequestLog log;
  log.DiskInserted(0, {"dmf.img", "raw image"});
  const auto read = [&](int cylinder, uint8_t first, uint8_t count, uint8_t held) {
    DiskRequest request = Request(0, kReadSectors, cylinder, 0, count, disk_status::kOk, held);
    request.first_sector = first;
    log.Record(request);
  };
  read(0, 1, 17, 18);
  read(0, 18, 1, 18);  // the rest of a split read: the whole track
  read(1, 1, 17, 21);
  read(1, 18, 1, 21);
  read(2, 1, 18, 21);
  read(3, 21, 1, 21);  // a probe alone
  log.Record(Request(0, kReadSectors, 4, 0, 18, disk_status::kOk));  // a medium that cannot tell
  log.DiskInserted(0, {"next.img", "raw image"});
  const app::DiskTotals totals = app::TallyDiskRequests(log);
  ASSERT_EQ(totals.left_out.size(), 2u);
  EXPECT_EQ(totals.left_out[0].cylinder, 1);
  EXPECT_EQ(totals.left_out[1].cylinder, 2);
  EXPECT_EQ(totals.left_out[1].sectors_read, 18);
  EXPECT_EQ(totals.left_out[1].track_sectors, 21);
  EXPECT_EQ(totals.tracks_read, 4);
  EXPECT_EQ(app::SectorsLeftOut(totals),
            "A: 2 tracks hold more sectors than were read: 3 sectors a track left out (18 read of 21)");
  read(5, 1, 9, 10);
  EXPECT_EQ(app::SectorsLeftOut(app::TallyDiskRequests(log)),
            "A: 3 tracks hold more sectors than were read: up to 3 sectors a track left out (18 read of 21)");
}

}  // namespace
}  // namespace pc
