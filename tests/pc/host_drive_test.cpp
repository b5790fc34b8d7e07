// The back end for this machine's drives, without a drive: the driver's terms, a run of
// sectors with its retries, and both media on drives held in memory.
#include <gtest/gtest.h>

#include <linux/fs.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "pc/disk/block_device_medium.h"
#include "pc/disk/floppy_device_medium.h"
#include "pc/disk/floppy_parameters.h"
#include "pc/disk/sector_run.h"
#include "support/disk_fixtures.h"
#include "support/fake_floppy.h"

namespace {

using pc::DataRate;
using pc::FloppyDriveKind;

// Sizes are in bytes, so 1,474,560 is 2880 sectors of 512. The lookup is dereferenced unchecked
// while the program starts, so each size here must be one that RawGeometryForSize knows.
const pc::RawGeometry k1440K = *pc::RawGeometryForSize(1'474'560);
const pc::RawGeometry k720K = *pc::RawGeometryForSize(737'280);
const pc::RawGeometry k1200K = *pc::RawGeometryForSize(1'228'800);

// Joins the fixture's sectors in rising order. `first` is a sector number counted from 1, not an
// index, so (41, 1, 1, 9) gives sectors 1 to 9 of cylinder 41, head 1.
std::vector<uint8_t> PatternTrack(int cylinder, int head, int first, int count) {
  std::vector<uint8_t> bytes;
  for (int s = first; s < first + count; ++s) {
    std::vector<uint8_t> sector = fixtures::PatternSector(cylinder, head, s);
    bytes.insert(bytes.end(), sector.begin(), sector.end());
  }
  return bytes;
}

// Runs each drive and rate through ParametersFor and compares the fields that decide how the
// driver steps and reads. A disk of 40 tracks in the 80-track 1.2M drive is the one row with
// stretch 1.
TEST(FloppyParametersTest, EachDriveReadsAFormatAtEachRateWithTheDriversWholeParameterSet) {
  struct Case {
    FloppyDriveKind kind;
    DataRate rate;
    unsigned size, sectors, tracks, stretch;
    unsigned char rate_code;
  };
  const Case cases[] = {
      {FloppyDriveKind::k1440K, DataRate::k500kbps, 2880, 18, 80, 0, 0x00},
      {FloppyDriveKind::k1440K, DataRate::k250kbps, 1440, 9, 80, 0, 0x02},
      {FloppyDriveKind::k2880K, DataRate::k500kbps, 2880, 18, 80, 0, 0x00},
      {FloppyDriveKind::k1200K, DataRate::k500kbps, 2400, 15, 80, 0, 0x00},
      {FloppyDriveKind::k1200K, DataRate::k300kbps, 720, 9, 40, 1, 0x01},  // 360K: every step twice
      {FloppyDriveKind::k720K, DataRate::k250kbps, 1440, 9, 80, 0, 0x02},
      {FloppyDriveKind::k360K, DataRate::k250kbps, 720, 9, 40, 0, 0x02},
  };
  for (const Case& c : cases) {
    std::optional<floppy_struct> parameters = pc::ParametersFor(c.kind, c.rate);
    ASSERT_TRUE(parameters) << pc::DriveKindName(c.kind);
    EXPECT_EQ(parameters->size, c.size) << pc::DriveKindName(c.kind);
    // The size counts 512-byte sectors and must agree with the other fields. It also settles the
    // head count, which the table leaves out: 2880 / (18 * 80) = 2.
    EXPECT_EQ(parameters->size, parameters->sect * parameters->head * parameters->track);
    EXPECT_EQ(parameters->sect, c.sectors);
    EXPECT_EQ(parameters->track, c.tracks);
    EXPECT_EQ(parameters->stretch, c.stretch);
    EXPECT_EQ(parameters->rate, c.rate_code);
    EXPECT_NE(parameters->fmt_gap, 0);  // the driver formats nothing without it
  }
  // The 720K and 360K drives have no entry at 500 kbps, and the lookup must say so with an empty
  // result instead of falling back to another rate.
  EXPECT_FALSE(pc::ParametersFor(FloppyDriveKind::k720K, DataRate::k500kbps));
  EXPECT_FALSE(pc::ParametersFor(FloppyDriveKind::k360K, DataRate::k500kbps));
}

// Finds a layout by its exact name. A name that is not in the list fails the test but still has to
// return a reference, so the first layout stands in and the checks after it run on that one.
const pc::DiskLayout& LayoutNamed(std::string_view name) {
  for (const pc::DiskLayout& layout : pc::DiskLayouts())
    if (layout.name == name) return layout;
  ADD_FAILURE() << name;
  return pc::DiskLayouts().front();
}

TEST(FloppyParametersTest, EachLayoutHasTheDriversParametersInTheDrivesThatHoldIt) {
  struct Case {
    FloppyDriveKind kind;
    std::string_view layout;
    unsigned sectors, heads, tracks, stretch;
    unsigned char rate_code;  // 0xFF: the drive cannot hold it
  };
  const Case cases[] = {
      {FloppyDriveKind::k1440K, "DMF 1.68M", 21, 2, 80, 0, 0x00},
      {FloppyDriveKind::k2880K, "1.72M", 21, 2, 82, 0, 0x00},
      {FloppyDriveKind::k1440K, "800K", 10, 2, 80, 0, 0x02},
      {FloppyDriveKind::k720K, "800K", 10, 2, 80, 0, 0x02},
      {FloppyDriveKind::k2880K, "2.88M", 36, 2, 80, 0, 0x43},  // 1 Mbps, perpendicular
      {FloppyDriveKind::k1200K, "160K", 8, 1, 40, 1, 0x01},
      {FloppyDriveKind::k1200K, "320K", 8, 2, 40, 1, 0x01},
      {FloppyDriveKind::k360K, "180K", 9, 1, 40, 0, 0x02},
      {FloppyDriveKind::k1440K, "2.88M", 0, 0, 0, 0, 0xFF},
      {FloppyDriveKind::k720K, "DMF 1.68M", 0, 0, 0, 0, 0xFF},
      {FloppyDriveKind::k1440K, "160K", 0, 0, 0, 0, 0xFF},
      {FloppyDriveKind::k1200K, "800K", 0, 0, 0, 0, 0xFF},
  };
  for (const Case& c : cases) {
    std::optional<floppy_struct> parameters = pc::ParametersOfLayout(c.kind, LayoutNamed(c.layout));
    SCOPED_TRACE(std::string(c.layout) + " in " + pc::DriveKindName(c.kind));
    // The code 0xFF is the table's mark for a refusal, so presence must match it both ways:
    // parameters where none are due fail just as missing ones do.
    ASSERT_EQ(parameters.has_value(), c.rate_code != 0xFF);
    if (!parameters) continue;
    EXPECT_EQ(parameters->size, parameters->sect * parameters->head * parameters->track);
    EXPECT_EQ(parameters->sect, c.sectors);
    EXPECT_EQ(parameters->head, c.heads);
    EXPECT_EQ(parameters->track, c.tracks);
    EXPECT_EQ(parameters->stretch, c.stretch);
    EXPECT_EQ(parameters->rate, c.rate_code);
    EXPECT_NE(parameters->fmt_gap, 0);
    // Rates are compared through RateReadable, not for equality: a layout carries one rate, while
    // the code in the parameters depends on the drive, such as 0x01 for the 40-track layouts in a
    // 1.2M drive and 0x02 in a 360K drive.
    EXPECT_TRUE(pc::RateReadable(LayoutNamed(c.layout).geometry.rate, pc::GeometryOf(*parameters).rate));
  }
  // No layout at 1 Mbps but in a 2.88M drive.
  EXPECT_FALSE(pc::ParametersFor(FloppyDriveKind::k1440K, DataRate::k1000kbps));
  EXPECT_EQ(pc::ParametersFor(FloppyDriveKind::k2880K, DataRate::k1000kbps)->sect, 36u);
}

// Pins which layout is chosen when several would do. At 500 kbps sector 19 takes the 21-sector
// layout of 80 tracks; only cylinder 81, counted from 0, forces the one of 82 tracks. Sector 36
// has no layout at that rate, though the 2.88M drive reaches it at 1 Mbps.
TEST(FloppyParametersTest, ASectorPastTheTypesTrackIsReachedByTheNarrowestWiderLayout) {
  struct Case {
    FloppyDriveKind kind;
    DataRate rate;
    int cylinder, sector;
    unsigned sectors, tracks;  // 0: none reaches it
  };
  const Case cases[] = {
      {FloppyDriveKind::k1440K, DataRate::k500kbps, 0, 18, 18, 80},
      {FloppyDriveKind::k1440K, DataRate::k500kbps, 0, 19, 21, 80},
      {FloppyDriveKind::k1440K, DataRate::k500kbps, 81, 1, 21, 82},
      {FloppyDriveKind::k1440K, DataRate::k500kbps, 0, 36, 0, 0},
      {FloppyDriveKind::k1440K, DataRate::k250kbps, 79, 10, 10, 80},
      {FloppyDriveKind::k1200K, DataRate::k300kbps, 39, 9, 9, 40},
      {FloppyDriveKind::k1200K, DataRate::k300kbps, 0, 10, 0, 0},
      {FloppyDriveKind::k2880K, DataRate::k1000kbps, 79, 36, 36, 80},
  };
  for (const Case& c : cases) {
    // Head 1 is asked for in each case, so a layout must have two sides to reach the sector.
    std::optional<floppy_struct> parameters = pc::ParametersReaching(c.kind, c.rate, c.cylinder, 1, c.sector);
    SCOPED_TRACE(pc::DriveKindName(c.kind) + " " + std::to_string(c.cylinder) + "/" + std::to_string(c.sector));
    // A sector count of 0 in the table means that no layout reaches the address, and the result
    // must then be empty.
    ASSERT_EQ(parameters.has_value(), c.sectors != 0);
    if (!parameters) continue;
    EXPECT_EQ(parameters->sect, c.sectors);
    EXPECT_EQ(parameters->track, c.tracks);
  }
}

TEST(FloppyParametersTest, TheCmosTypeNamesTheDriveAndItsSize) {
  const std::pair<int, std::string> cases[] = {{0, "no drive"},      {1, "360K 5.25-inch"}, {2, "1.2M 5.25-inch"},
                                               {3, "720K 3.5-inch"}, {4, "1.44M 3.5-inch"}, {6, "2.88M 3.5-inch"}};
  for (const auto& [cmos, name] : cases) EXPECT_EQ(pc::DriveKindName(pc::DriveKindOfCmos(cmos)), name) << cmos;
  EXPECT_TRUE(pc::IsFiveInch(pc::DriveKindOfCmos(2)));
  EXPECT_FALSE(pc::IsFiveInch(pc::DriveKindOfCmos(4)));
}

// The errors are positive errno values here, whereas device calls return them negated. ENXIO,
// ENOMEDIUM and ETIMEDOUT fall together on 0x80, and EIO becomes 0x04, the same status as a sector
// not found.
TEST(FloppyParametersTest, DriverErrorsBecomeBiosStatuses) {
  const std::pair<int, uint8_t> cases[] = {{0, 0x00},      {ENXIO, 0x80},  {ENOMEDIUM, 0x80}, {ETIMEDOUT, 0x80},
                                           {EROFS, 0x03},  {EIO, 0x04},    {EAGAIN, 0x02},    {EINVAL, 0x20}};
  for (const auto& [error, status] : cases) EXPECT_EQ(pc::StatusOfDeviceError(error), status) << error;
}

// A device whose sectors from `bad` on fail while they are in the call.
struct FailingDevice {
  int bad_from = -1;  // the run's sector that fails, -1 none
  // Kept positive, as in errno; Transfer negates it on return.
  int error = EIO;
  std::vector<std::pair<size_t, size_t>> calls;  // (from, count)
  int resets = 0;
  // Notes the call before deciding its result, so failed tries show in `calls` too. The range is
  // half open and a call fails as a whole: with bad_from 4, {0, 18} and {4, 1} fail while {3, 1}
  // moves its 512 bytes.
  long Transfer(size_t from, size_t count) {
    calls.push_back({from, count});
    bool hits = bad_from >= 0 && from <= size_t(bad_from) && size_t(bad_from) < from + count;
    return hits ? -error : long(count * 512);
  }
};

// Runs MoveTrackRun on a 1.44M geometry against the failing device. The first argument of the
// transfer callback goes unused because the device works by positions within the run, counted from
// 0, and each reset is only counted.
uint8_t MoveRun(FailingDevice& device, const pc::TrackRun& run, size_t* done) {
  return pc::MoveTrackRun(
      k1440K, run, [&](uint64_t, size_t from, size_t count) { return device.Transfer(from, count); },
      [&] { ++device.resets; }, pc::StatusOfDeviceError, done);
}

TEST(SectorRunTest, AWholeTrackIsOneCall) {
  FailingDevice device;
  size_t done = 0;
  // A run is cylinder, head, first sector and count: here all 18 sectors of cylinder 5, head 1.
  EXPECT_EQ(MoveRun(device, {5, 1, 1, 18}, &done), 0x00);
  EXPECT_EQ(done, 18u);
  EXPECT_EQ(device.calls, (std::vector<std::pair<size_t, size_t>>{{0, 18}}));
}

TEST(SectorRunTest, AFailingRunIsTriedThriceWithResetsThenSectorBySectorToTheBadOne) {
  FailingDevice device;
  device.bad_from = 4;
  size_t done = 0;
  EXPECT_EQ(MoveRun(device, {0, 0, 1, 18}, &done), 0x04);
  EXPECT_EQ(done, 4u);  // sectors 1 to 4 came across; the fifth stopped the controller
  // Resets come between tries of the whole run, so three tries make two resets. The single-sector
  // pass adds none.
  EXPECT_EQ(device.resets, 2);
  // Three calls for the whole run, then one for each sector up to the bad one. Nothing is asked
  // for after position 4, so `done` can be taken as an unbroken count from the start of the run.
  EXPECT_EQ(device.calls, (std::vector<std::pair<size_t, size_t>>{
                              {0, 18}, {0, 18}, {0, 18}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST(SectorRunTest, NoDiskIsNotTriedAgain) {
  FailingDevice device;
  // The very first sector fails, so even a single-sector pass would show up as a second call.
  device.bad_from = 0;
  device.error = ENXIO;
  size_t done = 0;
  // ENXIO maps to 0x80, which ends the run at once. With EIO the same device would have been tried
  // three times and reset twice.
  EXPECT_EQ(MoveRun(device, {0, 0, 1, 18}, &done), 0x80);
  EXPECT_EQ(device.calls.size(), 1u);
  EXPECT_EQ(device.resets, 0);
}

TEST(SectorRunTest, SectorsBeyondTheTrackAreNotFound) {
  FailingDevice device;
  size_t done = 0;
  // Sectors 15 to 20 are asked for on an 18-sector track. The four that exist are moved first and
  // the status tells of the rest, so a failing status can come with a `done` above 0.
  EXPECT_EQ(MoveRun(device, {0, 0, 15, 6}, &done), 0x04);
  EXPECT_EQ(done, 4u);  // 15 to 18
  // Cylinders run from 0 to 79, so 80 lies off the disk. `done` still holds 4 from the run before
  // and must be set back to 0.
  EXPECT_EQ(MoveRun(device, {80, 0, 1, 1}, &done), 0x04);
  EXPECT_EQ(done, 0u);
}

// A block device over a memory image: a FakeFloppy's disk, read by offsets only.
class MemoryDevice : public pc::DeviceCalls {
 public:
  // How an unplugged device answers, as the kernel takes it down.
  enum class Removal { kNone, kNoDevice, kErrorsAndNoSize, kEmptyReadsAndNoSize };

  explicit MemoryDevice(fixtures::FakeFloppy& drive) : drive_(drive) {}
  // Answers only the question for the device's size. In the two removals without a size the call
  // succeeds and reports 0, so a caller has to look at the size as well as at the result.
  int Control(unsigned long request, void* argument) override {
    if (request != BLKGETSIZE64) return -ENOTTY;
    if (removal == Removal::kNoDevice) return -ENODEV;
    *static_cast<uint64_t*>(argument) = removal == Removal::kNone ? drive_.disk.size() : 0;
    return 0;
  }
  // The call is counted before it can fail, so `calls` counts attempts. The offset is a byte
  // offset into the image and is not checked against its end: the medium must keep its transfers
  // within the disk.
  long ReadAt(uint64_t offset, std::span<uint8_t> data) override {
    ++calls;
    if (std::optional<long> failure = Failure(offset, data.size())) return *failure;
    std::copy_n(drive_.disk.begin() + long(offset), data.size(), data.begin());
    return long(data.size());
  }
  // Fails before any byte is copied, so a failed write leaves the image as it was.
  long WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    ++calls;
    if (std::optional<long> failure = Failure(offset, data.size())) return *failure;
    std::copy(data.begin(), data.end(), drive_.disk.begin() + long(offset));
    return long(data.size());
  }
  // Static because the device is handed to the medium in a unique_ptr and the test keeps no
  // pointer to it. The state is thus shared by all devices and outlives each of them.
  static inline int calls = 0;
  static inline Removal removal = Removal::kNone;
  static inline std::optional<uint64_t> bad_offset;  // a sector that fails while the device stays

 private:
  // What a transfer returns instead of moving its bytes, if it fails.
  std::optional<long> Failure(uint64_t offset, size_t bytes) const {
    // A bad sector fails each transfer that covers its offset, whichever removal is set, and
    // leaves the size that Control reports unchanged.
    if (bad_offset && offset <= *bad_offset && *bad_offset < offset + bytes) return -EIO;
    // The callers test whether there is a value, not what it is. A result of 0 is therefore still
    // a failure: the transfer returns at once with no bytes moved, which differs from nullopt.
    switch (removal) {
      case Removal::kNone: return std::nullopt;
      case Removal::kNoDevice: return -ENODEV;
      case Removal::kErrorsAndNoSize: return -EIO;
      case Removal::kEmptyReadsAndNoSize: return 0;  // as a transfer at the end of a device of no size
    }
    return std::nullopt;
  }

 private:
  // Only a reference, so the FakeFloppy must outlive the medium that owns this device. The tests
  // declare the disk first, which makes it the last to be destroyed.
  fixtures::FakeFloppy& drive_;
};

// A fresh MemoryDevice's state for each test.
struct MemoryDeviceTest : ::testing::Test {
  // The statics would otherwise carry a removal or a bad offset from one test into the next.
  void SetUp() override {
    MemoryDevice::calls = 0;
    MemoryDevice::removal = MemoryDevice::Removal::kNone;
    MemoryDevice::bad_offset.reset();
  }
};

// Builds the address fields of an ordinary track: sectors numbered from 1 in order, each with size
// code 2, which is 128 << 2 = 512 bytes.
std::vector<pc::SectorAddress> StandardTrack(int cylinder, int head, int sectors) {
  std::vector<pc::SectorAddress> fields;
  for (int s = 1; s <= sectors; ++s)
    fields.push_back({uint8_t(cylinder), uint8_t(head), uint8_t(s), 2});
  return fields;
}

using BlockDeviceMediumTest = MemoryDeviceTest;

TEST_F(BlockDeviceMediumTest, ReadsAndWritesATrackByItsPlaceInOneCall) {
  fixtures::FakeFloppy disk(4, k720K);
  pc::BlockDeviceMedium medium("/dev/sdd", std::make_unique<MemoryDevice>(disk), k720K);
  std::vector<uint8_t> track(9 * 512);
  size_t done = 0;
  EXPECT_EQ(medium.ReadSectors(41, 1, 1, DataRate::k250kbps, track, &done), 0x00);
  EXPECT_EQ(track, PatternTrack(41, 1, 1, 9));
  // Nine sectors in a single call: the track is not split up when nothing fails.
  EXPECT_EQ(MemoryDevice::calls, 1);
  std::vector<uint8_t> written(2 * 512, 0x5A);
  EXPECT_EQ(medium.WriteSectors(3, 0, 8, DataRate::k250kbps, written, &done), 0x00);
  // Cylinder 3, head 0 is track 3 * 2 + 0 = 6, with 9 sectors to a track. Sector 8 has index 7, so
  // the two sectors written fill sectors 61 and 62 of the image.
  EXPECT_EQ(std::vector<uint8_t>(disk.disk.begin() + (6 * 9 + 7) * 512, disk.disk.begin() + (6 * 9 + 9) * 512), written);
  // At high density the drive finds nothing on a 720K disk.
  EXPECT_EQ(medium.ReadSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x04);
}

TEST_F(BlockDeviceMediumTest, FormatsOnlyTheTrackOfItsOwnFormat) {
  fixtures::FakeFloppy disk(4, k1440K);
  pc::BlockDeviceMedium medium("/dev/sdd", std::make_unique<MemoryDevice>(disk), k1440K);
  EXPECT_EQ(medium.FormatTrack(2, 1, DataRate::k500kbps, StandardTrack(2, 1, 18)), 0x00);
  // Track 2 * 2 + 1 = 5, so it starts at byte 5 * 18 * 512 = 46,080. Formatting must leave the
  // whole track filled with 0xF6.
  size_t at = (2 * 2 + 1) * 18 * 512;
  EXPECT_EQ(std::vector<uint8_t>(disk.disk.begin() + long(at), disk.disk.begin() + long(at + 18 * 512)),
            std::vector<uint8_t>(18 * 512, 0xF6));
  std::vector<uint8_t> before = disk.disk;
  // Another layout cannot be laid down on it: refused, and the disk stays as it was.
  EXPECT_EQ(medium.FormatTrack(3, 0, DataRate::k500kbps, StandardTrack(3, 0, 21)), 0x01);
  EXPECT_EQ(medium.FormatTrack(3, 0, DataRate::k250kbps, StandardTrack(3, 0, 9)), 0x01);
  std::vector<pc::SectorAddress> renumbered = StandardTrack(3, 0, 18);
  // Rate and sector count still fit the disk; a single address field with another cylinder is
  // enough for the refusal.
  renumbered[0].cylinder = 7;
  EXPECT_EQ(medium.FormatTrack(3, 0, DataRate::k500kbps, renumbered), 0x01);
  EXPECT_EQ(disk.disk, before);
}

TEST_F(BlockDeviceMediumTest, ADeviceUnpluggedIsToldAsGoneAndIsNeitherReadNorWrittenAgain) {
  for (MemoryDevice::Removal removal : {MemoryDevice::Removal::kNoDevice, MemoryDevice::Removal::kErrorsAndNoSize,
                                        MemoryDevice::Removal::kEmptyReadsAndNoSize}) {
    MemoryDevice::removal = MemoryDevice::Removal::kNone;
    fixtures::FakeFloppy disk(4, k1440K);
    pc::BlockDeviceMedium medium("/dev/sdd", std::make_unique<MemoryDevice>(disk), k1440K);
    std::vector<uint8_t> track(18 * 512);
    size_t done = 0;
    // The device must work once before it is taken away, so that the 0x80 below comes from the
    // removal alone.
    ASSERT_EQ(medium.ReadSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x00);
    EXPECT_EQ(medium.gone_reason(), "");
    MemoryDevice::removal = removal;
    // All three ways of going away must give the same status. One of them fails with EIO just as a
    // bad sector does; what sets it apart is that the device then reports a size of 0.
    EXPECT_EQ(medium.ReadSectors(0, 1, 1, DataRate::k500kbps, track, &done), 0x80) << int(removal);
    EXPECT_EQ(done, 0u);
    // rfind from position 0 matches only at the very start, so this checks the opening words and
    // leaves the rest of the message free.
    EXPECT_EQ(medium.gone_reason().rfind("\"/dev/sdd\" went away during the run", 0), 0u) << medium.gone_reason();
    // Plugged in again, it is still taken for gone: the disk in it may be another.
    MemoryDevice::removal = MemoryDevice::Removal::kNone;
    // The counter is shared and runs on through the loop, so later requests are compared with its
    // value here and not with 0.
    int calls = MemoryDevice::calls;
    std::vector<uint8_t> before = disk.disk;
    EXPECT_EQ(medium.ReadSectors(0, 1, 1, DataRate::k500kbps, track, &done), 0x80);
    EXPECT_EQ(medium.WriteSectors(0, 1, 1, DataRate::k500kbps, track, &done), 0x80);
    EXPECT_EQ(medium.FormatTrack(1, 0, DataRate::k500kbps, StandardTrack(1, 0, 18)), 0x80);
    EXPECT_EQ(MemoryDevice::calls, calls);
    EXPECT_EQ(disk.disk, before);
  }
}

TEST_F(BlockDeviceMediumTest, ABadSectorOfADeviceStillThereIsNoDeviceGone) {
  fixtures::FakeFloppy disk(4, k1440K);
  pc::BlockDeviceMedium medium("/dev/sdd", std::make_unique<MemoryDevice>(disk), k1440K);
  // Track 4 starts at byte 36,864 and sector 7 lies 6 * 512 further on, at 39,936. A read of the
  // whole track covers it; a read of cylinder 3 does not.
  MemoryDevice::bad_offset = (2 * 2 + 0) * 18 * 512 + 6 * 512;  // 2/0, sector 7
  std::vector<uint8_t> track(18 * 512);
  size_t done = 0;
  // The transfer fails with EIO while the size is still reported, so it is an ordinary disk error:
  // no reason for a lost device is set and the next track can be read.
  EXPECT_EQ(medium.ReadSectors(2, 0, 1, DataRate::k500kbps, track, &done), 0x04);
  EXPECT_EQ(medium.gone_reason(), "");
  EXPECT_EQ(medium.ReadSectors(3, 0, 1, DataRate::k500kbps, track, &done), 0x00);
}

// Opens the medium through a callback that passes each open to the fake drive. The callback and
// the medium depend on `drive`, which must outlive them. If the open fails, the reason is reported
// and the result is null.
std::unique_ptr<pc::FloppyDeviceMedium> OpenFloppy(fixtures::FakeFloppy& drive) {
  std::string error;
  auto medium = pc::FloppyDeviceMedium::Open(
      "/dev/fd1", [&](int flags, int* failure) { return drive.Open(flags, failure); }, &error);
  EXPECT_TRUE(medium) << error;
  return medium;
}

TEST(FloppyDeviceMediumTest, ReadsATrackInOneCallAfterGivingTheWholeParameterSetOnce) {
  fixtures::FakeFloppy drive(2, k1200K);
  auto medium = OpenFloppy(drive);
  EXPECT_EQ(medium->kind(), FloppyDriveKind::k1200K);
  // Drops what the open itself asked of the drive, so that calls[0] and the counts below cover the
  // reads alone.
  drive.calls.clear();
  std::vector<uint8_t> track(15 * 512);
  size_t done = 0;
  // Both heads of one cylinder are read at the same rate: the second read must find the parameters
  // already in place.
  for (int head = 0; head < 2; ++head) {
    EXPECT_EQ(medium->ReadSectors(40, head, 1, DataRate::k500kbps, track, &done), 0x00);
    EXPECT_EQ(track, PatternTrack(40, head, 1, 15));
  }
  ASSERT_EQ(drive.CountOf(FDSETPRM), 1u);
  const floppy_struct& given = drive.calls[0].parameters;
  EXPECT_EQ(given.size, 2400u);
  EXPECT_EQ(given.sect, 15u);
  EXPECT_EQ(drive.CountOf(fixtures::FakeFloppy::kRead), 2u);
  EXPECT_EQ(drive.calls.size(), 4u);  // FDSETPRM, FDFLUSH, a read a track
}

TEST(FloppyDeviceMediumTest, ADiskOfAWiderLayoutIsReadWholeInItOnceASectorPastTheTypesIsFound) {
  struct Case {
    int cmos;
    std::string_view layout;
  };
  for (const Case& c : {Case{4, "DMF 1.68M"}, Case{4, "1.72M"}, Case{4, "800K"}, Case{5, "2.88M"}}) {
    SCOPED_TRACE(c.layout);
    const pc::RawGeometry& g = LayoutNamed(c.layout).geometry;
    fixtures::FakeFloppy drive(c.cmos, g);
    auto medium = OpenFloppy(drive);
    drive.calls.clear();
    std::vector<uint8_t> sector(512), track(size_t(g.sectors) * 512);
    size_t done = 0;
    // Starts with the last sector of the last track, the one that gives the layout away: on a DMF
    // disk this is sector 21, where the 1.44M type ends at 18.
    ASSERT_EQ(medium->ReadSectors(g.cylinders - 1, 1, uint8_t(g.sectors), g.rate, sector, &done), 0x00);
    EXPECT_EQ(sector, PatternTrack(g.cylinders - 1, 1, g.sectors, 1));
    // Its first sectors too, without going back to the type's parameters.
    for (int cylinder : {g.cylinders - 1, 0}) {
      ASSERT_EQ(medium->ReadSectors(cylinder, 0, 1, g.rate, track, &done), 0x00);
      EXPECT_EQ(track, PatternTrack(cylinder, 0, 1, g.sectors));
    }
    ASSERT_EQ(drive.CountOf(FDSETPRM), 1u);
    EXPECT_EQ(drive.calls[0].parameters.sect, unsigned(g.sectors));
    // One read for the single sector and one for each of the two whole tracks. More would mean
    // that a track was fetched in pieces.
    EXPECT_EQ(drive.CountOf(fixtures::FakeFloppy::kRead), 3u);
    ASSERT_EQ(medium->ReadSectors(1, 1, 2, g.rate, sector, &done), 0x00);
    EXPECT_EQ(sector, PatternTrack(1, 1, 2, 1));
    EXPECT_EQ(drive.CountOf(FDSETPRM), 1u) << "a sector of the type's track is read in the wider layout";
  }
}

TEST(FloppyDeviceMediumTest, ASectorPastTheTypesThatReadsAloneDoesNotMakeTheDiskAWiderOne) {
  fixtures::FakeFloppy drive(4, k1440K);
  // The drive now answers for sector 21 although the disk has only 18 to a track, so one good read
  // is no proof of a wider layout.
  drive.answers_past_track = true;
  auto medium = OpenFloppy(drive);
  std::vector<uint8_t> sector(512);
  size_t done = 0;
  EXPECT_EQ(medium->ReadSectors(0, 0, 21, DataRate::k500kbps, sector, &done), 0x00);
  EXPECT_EQ(medium->ReadSectors(0, 1, 1, DataRate::k500kbps, sector, &done), 0x00);
  EXPECT_EQ(sector, PatternTrack(0, 1, 1, 1));
  // One set to reach sector 21 and one to return to the type's own. The last call being a read
  // shows that the return came before sector 1 was fetched.
  ASSERT_EQ(drive.CountOf(FDSETPRM), 2u);
  EXPECT_EQ(drive.calls.back().request, fixtures::FakeFloppy::kRead);
  EXPECT_EQ(drive.parameters->sect, 18u) << "back in the type's parameters";
}

TEST(FloppyDeviceMediumTest, ATypesDiskAskedForASectorPastItsTrackIsReadInItsOwnParametersAfter) {
  fixtures::FakeFloppy drive(4, k1440K);
  auto medium = OpenFloppy(drive);
  std::vector<uint8_t> sector(512), track(18 * 512);
  size_t done = 0;
  // Sector 21 is within a known layout at this rate and sector 36 is within none. Both must end as
  // not found, and neither may leave the drive in parameters that spoil the track read after them.
  EXPECT_EQ(medium->ReadSectors(0, 0, 21, DataRate::k500kbps, sector, &done), 0x04);
  EXPECT_EQ(medium->ReadSectors(0, 0, 36, DataRate::k500kbps, sector, &done), 0x04);
  EXPECT_EQ(medium->ReadSectors(3, 1, 1, DataRate::k500kbps, track, &done), 0x00);
  EXPECT_EQ(track, PatternTrack(3, 1, 1, 18));
  // A run past the track's end is moved as far as the track goes.
  std::vector<uint8_t> longer(20 * 512);
  // Twenty sectors are asked for and 18 exist. The status reports the failure and `done` tells how
  // much of the buffer was filled.
  EXPECT_EQ(medium->ReadSectors(4, 0, 1, DataRate::k500kbps, longer, &done), 0x04);
  EXPECT_EQ(done, 18u);
}

TEST(FloppyDeviceMediumTest, TheDriversParametersArePutBackAsTheyWere) {
  // Someone's own 1.44M set, told apart by its format gap.
  const floppy_struct user = {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x54, "user"};
  // Covers a drive with no parameters set beforehand (0) and one with the user's own set, under
  // two different keep_data values.
  for (int keep : {0, 1, -1}) {
    fixtures::FakeFloppy drive(4, k1440K);
    if (keep != 0) drive.parameters = user;
    drive.keep_data = keep;
    {
      // The medium lives only in this block. Its destruction is what puts the settings back, so
      // the checks for that stand after the closing brace.
      auto medium = OpenFloppy(drive);
      std::vector<uint8_t> sector(512);
      size_t done;
      EXPECT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, sector, &done), 0x00);
      EXPECT_EQ(drive.parameters->fmt_gap, 0x6C);  // the driver's own 1.44M set, given for the copy
    }
    EXPECT_EQ(drive.keep_data, keep);
    // With nothing set beforehand, nothing may be left set: the medium must clear its own
    // parameters, not merely leave them in place.
    ASSERT_EQ(drive.parameters.has_value(), keep != 0) << keep;
    if (keep != 0) {
      EXPECT_EQ(drive.parameters->fmt_gap, user.fmt_gap) << keep;
    }
  }
}

TEST(FloppyDeviceMediumTest, ADiskOfTheOtherDensityIsNotRead) {
  fixtures::FakeFloppy drive(4, k720K);
  auto medium = OpenFloppy(drive);
  std::vector<uint8_t> sector(512);
  size_t done = 0;
  drive.calls.clear();
  // Sector 18 at high density is refused from what the driver found when the medium was opened.
  // The same medium must still read the disk at 250 kbps.
  EXPECT_EQ(medium->ReadSectors(0, 0, 18, DataRate::k500kbps, sector, &done), 0x04);
  EXPECT_TRUE(drive.calls.empty());  // the driver found a 720K disk; nothing is asked of it
  EXPECT_EQ(medium->ReadSectors(0, 0, 9, DataRate::k250kbps, sector, &done), 0x00);
  EXPECT_EQ(sector, fixtures::PatternSector(0, 0, 9));
}

TEST(FloppyDeviceMediumTest, AnEmptyDriveIsNotReadyAndADiskPutInIsToldOnce) {
  fixtures::FakeFloppy drive(4, k1440K);
  drive.present = false;
  auto medium = OpenFloppy(drive);
  EXPECT_TRUE(medium->empty());
  std::vector<uint8_t> sector(512);
  size_t done = 0;
  EXPECT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, sector, &done), 0x80);
  drive.present = true;
  // The first request after a disk appears reports the change with 0x06 and the sector arrives
  // only with the next one, so a caller has to ask again.
  EXPECT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, sector, &done), 0x06);
  EXPECT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, sector, &done), 0x00);
  EXPECT_EQ(sector, fixtures::PatternSector(0, 0, 1));
  // Another disk once a person was asked (the program waited for a key): a new disk, told once.
  std::string message;
  // Saving marks the point after which another disk is expected. The same `changed` flag without a
  // save in between ends the run with 0x80, as the next test shows.
  EXPECT_EQ(medium->Save(&message), pc::SaveOutcome::kSaved);
  drive.changed = true;
  EXPECT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, sector, &done), 0x06);
  EXPECT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, sector, &done), 0x00);
  EXPECT_EQ(medium->gone_reason(), "");
}

TEST(FloppyDeviceMediumTest, ADiskChangedDuringTheRunEndsItWithTheDrivesName) {
  // The change is seen at a read and at a write, after a read and after a write: each time
  // the drive reads as empty from then on, and the disk in it now is not touched.
  for (bool first_writes : {false, true}) {
    for (bool then_writes : {false, true}) {
      fixtures::FakeFloppy drive(4, k1440K);
      auto medium = OpenFloppy(drive);
      std::vector<uint8_t> track(18 * 512, 0x3C);
      size_t done = 0;
      if (first_writes) {
        ASSERT_EQ(medium->WriteSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x00);
      } else {
        ASSERT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x00);
      }
      drive.changed = true;
      // Copied after the first transfer, which may itself have written, so the comparison at the
      // end sees only what happened after the change.
      std::vector<uint8_t> other_disk = drive.disk;
      // Goes to cylinder 1, away from the first transfer, and is called twice: once to discover
      // the change and once to show that the refusal lasts.
      auto next = [&] {
        return then_writes ? medium->WriteSectors(1, 0, 1, DataRate::k500kbps, track, &done)
                           : medium->ReadSectors(1, 0, 1, DataRate::k500kbps, track, &done);
      };
      EXPECT_EQ(next(), 0x80);
      EXPECT_EQ(medium->gone_reason().rfind("\"/dev/fd1\": the disk was changed or taken out during the run", 0), 0u)
          << medium->gone_reason();
      // Taken after the change was noticed, so the refused transfer and the refused format must
      // add no call at all.
      size_t calls = drive.calls.size();
      EXPECT_EQ(next(), 0x80);
      EXPECT_EQ(medium->FormatTrack(2, 0, DataRate::k500kbps, StandardTrack(2, 0, 18)), 0x80);
      EXPECT_EQ(drive.calls.size(), calls);  // nothing more is asked of the drive
      EXPECT_EQ(drive.disk, other_disk);
    }
  }
}

TEST(FloppyDeviceMediumTest, ADiskThatTakesNoWritingAtTheOtherDensityEndsTheRunAtItsFirstTrack) {
  // A 720K disk in a 1.44M drive: the driver says the format at high density went through,
  // but the write after it fails, as a double-density disk does.
  fixtures::FakeFloppy drive(4, k720K);
  auto medium = OpenFloppy(drive);
  std::vector<uint8_t> track(18 * 512, 0x77);
  size_t done = 0;
  // Before a format, a failed write is an ordinary error, since an unformatted disk would fail in
  // the same way. The medium stays usable.
  EXPECT_EQ(medium->WriteSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x04);
  EXPECT_EQ(medium->gone_reason(), "");  // a disk to be formatted first, so far
  EXPECT_EQ(medium->FormatTrack(0, 0, DataRate::k500kbps, StandardTrack(0, 0, 18)), 0x00);
  // The same write as before the format, now with a lasting result: once the format was reported
  // good, the failure can only be laid to the disk.
  EXPECT_EQ(medium->WriteSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x80);
  EXPECT_EQ(medium->gone_reason(),
            "\"/dev/fd1\": the disk in the drive takes no writing at high density; the driver found it a "
            "double-density disk. From then on the drive took it for a disk taken out");
  size_t calls = drive.calls.size();
  // Even the other head's track is refused without a call to the drive.
  EXPECT_EQ(medium->FormatTrack(0, 1, DataRate::k500kbps, StandardTrack(0, 1, 18)), 0x80);
  EXPECT_EQ(drive.calls.size(), calls);
}

TEST(FloppyDeviceMediumTest, TheDisksOwnDensityIsWrittenAfterAFailureAtTheOther) {
  fixtures::FakeFloppy drive(4, k720K);
  auto medium = OpenFloppy(drive);
  std::vector<uint8_t> track(9 * 512, 0x77);
  size_t done = 0;
  // A failed write at the wrong density must not be held against the disk: no reason is set, and
  // the same track goes through at 250 kbps.
  EXPECT_EQ(medium->WriteSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x04);
  EXPECT_EQ(medium->WriteSectors(0, 0, 1, DataRate::k250kbps, track, &done), 0x00);
  EXPECT_EQ(std::vector<uint8_t>(drive.disk.begin(), drive.disk.begin() + 9 * 512), track);
  EXPECT_EQ(medium->gone_reason(), "");
}

TEST(FloppyDeviceMediumTest, TheDriversOwnRetriesAreCutToOneTryWhileTheMediumLives) {
  fixtures::FakeFloppy drive(4, k1440K);
  {
    auto medium = OpenFloppy(drive);
    EXPECT_EQ(drive.max_errors.abort, 0u);
    EXPECT_EQ(drive.max_errors.reset, 0u);
    EXPECT_EQ(drive.max_errors.recal, 0u);
    EXPECT_EQ(drive.max_errors.reporting, 2u);  // the console's messages stay as they were
    // Cut before the open that makes the driver look for the disk's format.
    auto cut = std::find_if(drive.calls.begin(), drive.calls.end(), [](auto& c) { return c.request == FDSETMAXERRS; });
    auto probe = std::find_if(drive.calls.begin(), drive.calls.end(),
                              [](auto& c) { return c.request == fixtures::FakeFloppy::kOpenForDisk; });
    // If the probe were missing, its iterator would stand at the end and the comparison below
    // would hold for nothing, so it has to be ruled out first. A missing FDSETMAXERRS needs no
    // such check, as it makes the comparison fail.
    ASSERT_NE(probe, drive.calls.end());
    EXPECT_LT(cut - drive.calls.begin(), probe - drive.calls.begin());
  }
  // The medium is gone by now, and the limits must be back at their values from before it was
  // opened.
  EXPECT_EQ(drive.max_errors.abort, 3u);
  EXPECT_EQ(drive.max_errors.reset, 2u);
  EXPECT_EQ(drive.max_errors.recal, 0u);
}

TEST(FloppyDeviceMediumTest, ADriverThatStopsAnsweringIsToldSoAndPutRightAtTheEnd) {
  fixtures::FakeFloppy drive(4, k1440K);
  drive.keep_data = 0;
  {
    auto medium = OpenFloppy(drive);
    std::vector<uint8_t> track(18 * 512);
    size_t done = 0;
    ASSERT_EQ(medium->ReadSectors(0, 0, 1, DataRate::k500kbps, track, &done), 0x00);
    // The medium has already read a track, so this is a driver that stops in the middle of a run
    // and not one that fails at the open.
    drive.hangs = true;
    EXPECT_EQ(medium->ReadSectors(0, 1, 1, DataRate::k500kbps, track, &done), 0x80);
    EXPECT_EQ(medium->gone_reason(),
              "\"/dev/fd1\": the floppy driver did not answer in 30 s (a disk it cannot read in this drive, or a drive "
              "that hangs)");
    EXPECT_EQ(medium->gone_reason().find("no disk"), std::string::npos);
    drive.hangs = false;  // the call that hung comes back at last
    // Emptied after the hang, so that the refused write can be seen to ask nothing and the
    // FDCLRPRM counted after the block can only come from the medium's end.
    drive.calls.clear();
    EXPECT_EQ(medium->WriteSectors(0, 1, 1, DataRate::k500kbps, track, &done), 0x80);
    EXPECT_TRUE(drive.calls.empty());
  }
  // The driver finds the next disk's format itself again, and retries as before.
  EXPECT_EQ(drive.CountOf(FDCLRPRM), 1u);
  EXPECT_FALSE(drive.parameters);
  EXPECT_EQ(drive.max_errors.abort, 3u);
}

TEST(FloppyDeviceMediumTest, AnOpenThatHangsIsToldAsTheDriversTimeOut) {
  fixtures::FakeFloppy drive(4, k1440K);
  // Set before the open, so there is no medium to ask for a reason: the result is null and the
  // message comes back through `error`.
  drive.hangs = true;
  std::string error;
  auto medium = pc::FloppyDeviceMedium::Open(
      "/dev/fd0", [&](int flags, int* failure) { return drive.Open(flags, failure); }, &error);
  EXPECT_FALSE(medium);
  EXPECT_EQ(error, "\"/dev/fd0\": the floppy driver did not answer in 30 s (a disk it cannot read in this drive, or a "
                   "drive that hangs)");
}

TEST(FloppyDeviceMediumTest, AProtectedDiskIsWriteProtectedAndStaysAsItWas) {
  fixtures::FakeFloppy drive(4, k1440K);
  drive.writable = false;
  auto medium = OpenFloppy(drive);
  EXPECT_TRUE(medium->write_protected());
  std::vector<uint8_t> before = drive.disk;
  std::vector<uint8_t> sector(512, 0x11);
  size_t done = 0;
  // The same status that EROFS maps to. Writing and formatting must both return it, and the image
  // is compared whole to show that neither got through.
  EXPECT_EQ(medium->WriteSectors(0, 0, 1, DataRate::k500kbps, sector, &done), 0x03);
  EXPECT_EQ(medium->FormatTrack(0, 0, DataRate::k500kbps, StandardTrack(0, 0, 18)), 0x03);
  EXPECT_EQ(drive.disk, before);
}

TEST(FloppyDeviceMediumTest, FormatsTheDriversOwnTrackOnly) {
  fixtures::FakeFloppy drive(4, k1440K);
  auto medium = OpenFloppy(drive);
  EXPECT_EQ(medium->FormatTrack(79, 1, DataRate::k500kbps, StandardTrack(79, 1, 18)), 0x00);
  EXPECT_EQ(drive.CountOf(FDFMTTRK), 1u);
  // Cylinder 79, head 1 is the last track of the disk, so its 18 sectors are the final 9216 bytes
  // of the image.
  EXPECT_EQ(std::vector<uint8_t>(drive.disk.end() - 18 * 512, drive.disk.end()), std::vector<uint8_t>(18 * 512, 0xF6));
  // Ten sectors do not make the driver's track at this rate. The refusal comes before the driver
  // is asked, which is why the count of FDFMTTRK stays at 1.
  EXPECT_EQ(medium->FormatTrack(5, 0, DataRate::k500kbps, StandardTrack(5, 0, 10)), 0x01);
  EXPECT_EQ(drive.CountOf(FDFMTTRK), 1u);
}

TEST(FloppyDeviceMediumTest, AnUnknownDriveIsRefusedWithTheReason) {
  // CMOS type 0 stands for no drive. The open must fail with a null medium and name the type in
  // the message.
  fixtures::FakeFloppy drive(0, k1440K);
  std::string error;
  auto medium = pc::FloppyDeviceMedium::Open(
      "/dev/fd3", [&](int flags, int* failure) { return drive.Open(flags, failure); }, &error);
  EXPECT_FALSE(medium);
  EXPECT_EQ(error, "\"/dev/fd3\": the floppy driver knows no drive there (CMOS type 0)");
}

}  // namespace
