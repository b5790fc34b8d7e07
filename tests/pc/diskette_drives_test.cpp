/*
 * Exercises the emulated diskette drives through their interrupt 13h entry, as a PC program would,
 * and checks the registers, the PC's memory, the virtual clock and the image files on the host.
 * The fixture gives each test its own folder, memory, clock and drives, and small helpers that
 * insert a disk, select a density or issue one request. The density has to be selected before a
 * track is read, written or formatted, since a track recorded at another one is not found. A
 * changed disk reaches its file only when it is saved, at an eject, a disk change, an explicit
 * save or the shutdown, so the tests read files back after one of these.
 */
#include "pc/disk/diskette_drives.h"

#include <gtest/gtest.h>
#include <libdsk.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "support/disk_fixtures.h"

namespace {

using fixtures::Format;
using fixtures::PatternSector;

// Linear address 20000h, and the format table 64 KiB above it at 30000h: a full track of 18 x 512
// = 9216 bytes in the buffer never reaches the table.
constexpr uint16_t kBufferSegment = 0x2000;
constexpr uint16_t kTableSegment = 0x3000;

enum class Image { kRaw, kImd };

// Parameterised cases print as their names in failure messages.
template <typename Case>
  requires requires(const Case& c) { c.name; }
// The constraint keeps this template away from types without a name, which GoogleTest goes on
// printing its own way.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The clock counts in hundredths, so results are multiples of 10: one and a half seconds past
// midnight gives 1500. Differences hold only between two times of the same day.
uint32_t Milliseconds(const pc::TimeOfDay& t) {
  return ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.hundredths * 10u;
}

// Owns what every test shares: the host folder, the PC's memory, the clock and the drives working
// on both. Requests go to drive A: only; B: matters just for the disks lined up in it.
class DisketteDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(getpid());
    // Parameterised tests have slashes in their names, which would make nested folders. The
    // process number in the name keeps test processes running side by side out of each other's
    // folders.
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = std::filesystem::temp_directory_path() / ("trackdup_drives_" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    Rebuild(pc::DriveSpeed::kInstant);
  }
  void TearDown() override {
    // Destroying the drives saves changed disks, so they go while the folder still exists.
    drives_.reset();
    std::filesystem::remove_all(folder_);
  }

  // The old drives go first, so that their changed disks are saved before new drives open
  // anything. Memory and clock carry on as they were.
  void Rebuild(pc::DriveSpeed speed) {
    drives_.reset();
    drives_ = std::make_unique<pc::DisketteDrives>(memory_, clock_, speed);
  }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  // The options count for ImageDisk only, since a raw image is bare sector data with no place for
  // a fault. The name is the same at each call, so a second image of the same type replaces the
  // first.
  std::string Fixture(Format format, Image image, const fixtures::FixtureOptions& options = {}) {
    std::string path = PathOf(image == Image::kRaw ? "disk.img" : "disk.imd");
    if (image == Image::kRaw)
      fixtures::WriteRawImage(path, format);
    else
      fixtures::WriteImdImage(path, format, options);
    return path;
  }

  // A text that does not parse fails the test but still yields an empty spec: a function that
  // returns a value cannot use ASSERT.
  static pc::DiskSpec Disk(const std::string& disk_text) {
    std::string error;
    std::optional<pc::DiskSpec> disk_spec = pc::ParseDiskSpec(disk_text, &error);
    EXPECT_TRUE(disk_spec) << error;
    return disk_spec.value_or(pc::DiskSpec{});
  }
  // A failed ASSERT here ends only this helper; the calling test runs on with whatever is in the
  // drive.
  void InsertA(const std::string& disk_text) {
    std::string error;
    ASSERT_TRUE(drives_->Insert(0, Disk(disk_text), &error)) << error;
  }
  // Puts the disk at the end of the drive's line; the first one lined up is the one in the drive.
  void LineUp(int drive, const std::string& disk_text) {
    std::string error;
    ASSERT_TRUE(drives_->AddToLine(drive, Disk(disk_text), &error)) << error;
  }
  // Inserting no disk takes out the one in A:, which is also when a changed disk is saved to its
  // file.
  void EjectA() {
    std::string error;
    ASSERT_TRUE(drives_->Insert(0, std::nullopt, &error)) << error;
  }

  // Issues one request to drive A: (DL 0) and returns the registers as the drives left them: the
  // status in AH, the sectors done in AL. Data moves at offset 0 of the given segment. The
  // cylinder travels in CH alone, so it has to fit in a byte.
  pc::Registers Call(uint8_t function, uint8_t count, int cylinder, int sector, int head, uint16_t es = kBufferSegment) {
    pc::Registers regs;
    regs.set_ah(function);
    regs.set_al(count);
    regs.set_ch(static_cast<uint8_t>(cylinder));
    regs.set_cl(static_cast<uint8_t>(sector));
    regs.set_dh(static_cast<uint8_t>(head));
    regs.set_dl(0);
    regs.es = es;
    drives_->Interrupt13(regs);
    // Checked at every request: the carry flag is set exactly when AH holds an error.
    EXPECT_EQ(regs.carry(), regs.ah() != 0) << "carry must follow AH";
    return regs;
  }
  // Function 17h selects the disk type for the requests that follow: AL 3 stands for high density
  // and 2 for double density. The choice outlives a disk change.
  uint8_t SetDensity(bool high) { return Call(0x17, high ? 3 : 2, 0, 0, 0).ah(); }

  // The address-field table of a format request: cylinder, head, 1..30, size code 2.
  void PutFormatTable(int cylinder, int head) {
    // Thirty entries of four bytes cover more than the 18 sectors that a format here asks for, so
    // no format runs past the table.
    for (int k = 0; k < 30; ++k) {
      uint32_t at = pc::Memory::Linear(kTableSegment, static_cast<uint16_t>(k * 4));
      memory_.SetByte(at, static_cast<uint8_t>(cylinder));
      memory_.SetByte(at + 1, static_cast<uint8_t>(head));
      memory_.SetByte(at + 2, static_cast<uint8_t>(k + 1));
      // A size code n stands for 128 << n bytes, so 2 is a sector of 512.
      memory_.SetByte(at + 3, 2);
    }
  }
  uint8_t FormatTrack(int cylinder, int head) {
    PutFormatTable(cylinder, head);
    // Asks for 12h = 18 sectors at either density; the track takes only as many as fit, 9 at
    // double density and 15 or 18 at high. The sector register stays 0, as the numbers come from
    // the table.
    return Call(0x05, 0x12, cylinder, 0, head, kTableSegment).ah();
  }

  // The index counts blocks from the start of the buffer and is not a sector number: after a read
  // that began at sector 4, index 0 holds sector 4.
  std::vector<uint8_t> BufferSector(int index) {
    std::vector<uint8_t> data(512);
    memory_.Read(pc::Memory::Linear(kBufferSegment, 0) + index * 512u, data.data(), data.size());
    return data;
  }
  // Covers a whole 18-sector track by default. Filling the buffer before a read makes sure that
  // what is found there afterwards came from the disk.
  void FillBuffer(uint8_t value, size_t bytes = 18 * 512) {
    for (size_t i = 0; i < bytes; ++i) memory_.SetByte(pc::Memory::Linear(kBufferSegment, 0) + uint32_t(i), value);
  }
  void PutBufferSector(int index, const std::vector<uint8_t>& data) {
    memory_.Write(pc::Memory::Linear(kBufferSegment, 0) + index * 512u, data.data(), data.size());
  }
  // A 1.44M raw disk in A: whose first sector has just been written with 99h bytes.
  std::string InsertWrittenDisk() {
    // The write is only on the disk in the drive at this point; callers look for it in the file
    // after a disk change.
    std::string path = Fixture(Format::k1440K, Image::kRaw);
    InsertA(path);
    SetDensity(true);
    PutBufferSector(0, std::vector<uint8_t>(512, 0x99));
    EXPECT_EQ(Call(0x03, 1, 0, 1, 0).ah(), 0x00);
    return path;
  }

  std::filesystem::path folder_;
  pc::Memory memory_;
  // A virtual clock, so that timing tests measure what the drives charge for an operation and not
  // how busy the machine is.
  pc::Clock clock_ = pc::Clock::Virtual({});
  // Declared last and so destroyed first, as the drives use the memory and the clock above.
  std::unique_ptr<pc::DisketteDrives> drives_;
};

// ---------------------------------------------------------------------------------------
// Read and verify requests against disks with faults.

struct TransferCase {
  const char* name;
  Format format;
  Image image;
  fixtures::FixtureOptions options;
  // The density selected before the request, which some cases set against the disk's own on
  // purpose.
  bool high_density;
  uint8_t function;  // 02h read or 04h verify
  int cylinder, head, first, count;
  // The AH and AL expected back. The statuses are the BIOS's: 00h success, 02h no address mark
  // found, 04h sector not found, 10h bad CRC, 40h seek failed, 80h no answer from the drive.
  uint8_t status, done;
};

class TransferTest : public DisketteDrivesTest, public ::testing::WithParamInterface<TransferCase> {};

// With sector 5 bad, a read of sectors 1 to 18 returns AH 10h and AL 4: sectors 1 to 4 are at
// indexes 0 to 3 of the buffer, and the bad sector's data at index 4. A verify gives the same
// registers and leaves the buffer alone.
TEST_P(TransferTest, StopsAtTheFirstFailureWithTheSectorsDone) {
  const TransferCase& c = GetParam();
  InsertA(Fixture(c.format, c.image, c.options));
  ASSERT_EQ(SetDensity(c.high_density), 0);
  // A byte to recognise untouched memory by: after a verify the sectors counted as done must still
  // hold AAh.
  FillBuffer(0xAA);
  pc::Registers regs = Call(c.function, static_cast<uint8_t>(c.count), c.cylinder, c.first, c.head);
  EXPECT_EQ(regs.ah(), c.status);
  EXPECT_EQ(regs.al(), c.done);
  for (int i = 0; i < c.done; ++i) {
    std::vector<uint8_t> expected =
        c.function == 0x02 ? PatternSector(c.cylinder, c.head, c.first + i) : std::vector<uint8_t>(512, 0xAA);
    EXPECT_EQ(BufferSector(i), expected) << "sector " << c.first + i;
  }
  // A bad sector's data still reaches memory, as the controller moves it before the CRC check.
  if (c.status == 0x10 && c.function == 0x02) {
    // The index is the number of good sectors: with first 1 and done 4 this is sector 1 + 4 = 5.
    EXPECT_EQ(BufferSector(c.done), PatternSector(c.cylinder, c.head, c.first + c.done));
  }
}

// This helper and the three after it describe a disk that is sound except in one place. Here the
// sector is found and holds its data, but is marked as failing its CRC.
fixtures::FixtureOptions CrcAt(int c, int h, int s) {
  fixtures::FixtureOptions options;
  options.crc_errors = {{c, h, s}};
  return options;
}
// The track is there but lacks this one sector, so a request stops at it with 04h.
fixtures::FixtureOptions MissingAt(int c, int h, int s) {
  fixtures::FixtureOptions options;
  options.missing = {{c, h, s}};
  return options;
}
// The whole track is absent, so no address mark turns up and the status is 02h, not the 04h of a
// single lost sector.
fixtures::FixtureOptions Unformatted(int c, int h) {
  fixtures::FixtureOptions options;
  options.unformatted = {{c, h}};
  return options;
}
// Records one track at another data rate than the rest of the disk.
fixtures::FixtureOptions RateAt(int c, int h, int kbps) {
  fixtures::FixtureOptions options;
  options.rate_kbps = {{{c, h}, kbps}};
  return options;
}

// PastTrackEnd asks for 18 sectors of a 9-sector track: 9 are done, then 04h. A track at the wrong
// density shows no address marks at all, hence 02h with nothing done. Double density reads a track
// of 300 kbps as well as one of 250. The two cases past the disk's end differ: the drive can reach
// cylinder 41 of a 40-cylinder disk but finds nothing recorded (02h), while cylinder 84 is beyond
// its travel (40h).
INSTANTIATE_TEST_SUITE_P(
    Drives, TransferTest,
    ::testing::Values(
        TransferCase{"WholeHdTrack", Format::k1440K, Image::kImd, {}, true, 0x02, 5, 1, 1, 18, 0x00, 18},
        TransferCase{"WholeRaw12Track", Format::k1200K, Image::kRaw, {}, true, 0x02, 79, 1, 1, 15, 0x00, 15},
        TransferCase{"WholeRaw360Track", Format::k360K, Image::kRaw, {}, false, 0x02, 39, 0, 1, 9, 0x00, 9},
        TransferCase{"FromMiddleOfTrack", Format::k720K, Image::kRaw, {}, false, 0x02, 3, 1, 4, 6, 0x00, 6},
        TransferCase{"CrcError", Format::k1440K, Image::kImd, CrcAt(3, 0, 5), true, 0x02, 3, 0, 1, 18, 0x10, 4},
        TransferCase{"CrcErrorVerify", Format::k1440K, Image::kImd, CrcAt(3, 0, 5), true, 0x04, 3, 0, 1, 18, 0x10, 4},
        TransferCase{"MissingSector", Format::k720K, Image::kImd, MissingAt(3, 0, 7), false, 0x02, 3, 0, 1, 9, 0x04, 6},
        TransferCase{"PastTrackEnd", Format::k720K, Image::kImd, {}, false, 0x02, 0, 0, 1, 18, 0x04, 9},
        TransferCase{"UnformattedTrack", Format::k1440K, Image::kImd, Unformatted(2, 1), true, 0x02, 2, 1, 1, 18, 0x02, 0},
        TransferCase{"DdDiskAtHd", Format::k720K, Image::kRaw, {}, true, 0x02, 0, 0, 1, 9, 0x02, 0},
        TransferCase{"HdDiskAtDd", Format::k1440K, Image::kRaw, {}, false, 0x04, 0, 0, 1, 1, 0x02, 0},
        TransferCase{"HdTrackOnDdDisk", Format::k720K, Image::kImd, RateAt(6, 0, 500), false, 0x02, 6, 0, 1, 9, 0x02, 0},
        TransferCase{"DdReads300kbps", Format::k360K, Image::kImd, RateAt(6, 0, 300), false, 0x02, 6, 0, 1, 9, 0x00, 9},
        TransferCase{"BeyondThe40Cylinders", Format::k360K, Image::kRaw, {}, false, 0x04, 41, 0, 9, 1, 0x02, 0},
        TransferCase{"BeyondTheDrive", Format::k1440K, Image::kRaw, {}, true, 0x02, 84, 0, 1, 1, 0x40, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The four verifies by which the copier tells the formats apart.
struct ProbeCase {
  const char* name;
  Format format;
  // The status expected from each verify. The number in the name is the sector or cylinder asked
  // for, the ending the density selected before it.
  uint8_t sector18_hd, sector15_hd, cylinder41_dd, cylinder39_dd;
};

class ProbeTest : public DisketteDrivesTest, public ::testing::WithParamInterface<ProbeCase> {};

// At high density, sector 18 exists only on a 1.44M track and sector 15 on a 1.2M one too, so the
// pair of answers is 00h 00h or 04h 00h. At double density, cylinder 39 is on both smaller
// formats, but cylinder 41 only on the 80-cylinder 720K disk.
TEST_P(ProbeTest, EachFormatAnswersItsOwnVerifies) {
  const ProbeCase& c = GetParam();
  InsertA(Fixture(c.format, Image::kRaw));
  SetDensity(true);
  // A verify moves no data, so the buffer segment can be 0.
  EXPECT_EQ(Call(0x04, 1, 0, 18, 0, 0).ah(), c.sector18_hd);
  EXPECT_EQ(Call(0x04, 1, 0, 15, 0, 0).ah(), c.sector15_hd);
  SetDensity(false);
  EXPECT_EQ(Call(0x04, 1, 41, 9, 0, 0).ah(), c.cylinder41_dd);
  EXPECT_EQ(Call(0x04, 1, 39, 9, 0, 0).ah(), c.cylinder39_dd);
}

// No two rows are the same, so the four answers together identify the format.
INSTANTIATE_TEST_SUITE_P(Drives, ProbeTest,
                         ::testing::Values(ProbeCase{"P1440K", Format::k1440K, 0x00, 0x00, 0x02, 0x02},
                                           ProbeCase{"P1200K", Format::k1200K, 0x04, 0x00, 0x02, 0x02},
                                           ProbeCase{"P720K", Format::k720K, 0x02, 0x02, 0x00, 0x00},
                                           ProbeCase{"P360K", Format::k360K, 0x02, 0x02, 0x02, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

// Requests that need a disk (read, write, verify, format) end with 80h and nothing done. A reset
// and the choice of density need none, so they succeed.
TEST_F(DisketteDrivesTest, EmptyDriveTimesOutButResetsAndSelectsDensity) {
  for (uint8_t function : {0x02, 0x03, 0x04, 0x05}) {
    pc::Registers regs = Call(function, 1, 0, 1, 0);
    EXPECT_EQ(regs.ah(), 0x80) << "function " << int(function);
    EXPECT_EQ(regs.al(), 0);
  }
  EXPECT_EQ(Call(0x00, 0, 0, 0, 0).ah(), 0x00);
  EXPECT_EQ(SetDensity(true), 0x00);
  EXPECT_EQ(drives_->Describe(0), "A: (no disk)");
}

// ---------------------------------------------------------------------------------------
// Writes, formats and what reaches the image file.

TEST_F(DisketteDrivesTest, WriteProtectedDiskRefusesWritesAndFormatsAndStaysUnchanged) {
  for (Image image : {Image::kRaw, Image::kImd}) {
    SCOPED_TRACE(image == Image::kRaw ? "raw" : "imd");
    std::string path = Fixture(Format::k1440K, image);
    // The bytes are taken before the disk goes in and compared after the eject, because the eject
    // is when a change would reach the file.
    std::vector<uint8_t> before = fixtures::ReadFileBytes(path);
    InsertA(path + ",ro");
    EXPECT_EQ(drives_->Describe(0), "A: " + path + " (write-protected)");
    SetDensity(true);
    // Differs from the fixture's pattern, so that a write that got through would show in the
    // sector read back below.
    FillBuffer(0x55);
    pc::Registers write = Call(0x03, 18, 0, 1, 0);
    EXPECT_EQ(write.ah(), 0x03);
    EXPECT_EQ(write.al(), 0);
    EXPECT_EQ(FormatTrack(1, 0), 0x03);
    ASSERT_EQ(Call(0x02, 1, 0, 1, 0).ah(), 0x00);
    EXPECT_EQ(BufferSector(0), PatternSector(0, 0, 1));
    EjectA();
    EXPECT_EQ(fixtures::ReadFileBytes(path), before);
  }
}

TEST_F(DisketteDrivesTest, HostReadOnlyFileIsWriteProtected) {
  std::string path = Fixture(Format::k720K, Image::kRaw);
  // No ro option is given in this test: the file's mode alone has to make the disk
  // write-protected.
  chmod(path.c_str(), 0444);
  InsertA(path);
  SetDensity(false);
  EXPECT_EQ(Call(0x03, 1, 0, 1, 0).ah(), 0x03);
  EXPECT_EQ(drives_->Describe(0), "A: " + path + " (write-protected)");
}

TEST_F(DisketteDrivesTest, ReadsLeaveTheSourceImageByteIdentical) {
  for (Image image : {Image::kRaw, Image::kImd}) {
    SCOPED_TRACE(image == Image::kRaw ? "raw" : "imd");
    // Only the ImageDisk pass has the bad sector, since a raw image cannot hold one. There it
    // shows that a read ending in an error leaves the file alone too.
    std::string path = Fixture(Format::k720K, image, CrcAt(1, 1, 1));
    std::vector<uint8_t> before = fixtures::ReadFileBytes(path);
    InsertA(path);
    SetDensity(false);
    // Reads all 160 tracks. The statuses are not looked at, as the read of the track with the bad
    // sector is meant to fail.
    for (int cylinder = 0; cylinder < 80; ++cylinder)
      for (int head = 0; head < 2; ++head) Call(0x02, 9, cylinder, 1, head);
    EjectA();
    EXPECT_EQ(fixtures::ReadFileBytes(path), before);
  }
}

// Saving writes the disk out again, so whatever ImageDisk can express has to survive a write
// elsewhere: a track without sectors, a CRC error, a lost sector and an unusual data rate. The
// write goes to cylinder 4, head 1, which has none of these.
TEST_F(DisketteDrivesTest, WrittenImdKeepsWhatItHadAndReloadsWithTheNewData) {
  fixtures::FixtureOptions options;
  options.unformatted = {{7, 0}};
  options.crc_errors = {{2, 1, 3}};
  options.missing = {{3, 0, 9}};
  options.rate_kbps = {{{5, 1}, 300}};
  std::string path = Fixture(Format::k720K, Image::kImd, options);
  InsertA(path);
  SetDensity(false);
  std::vector<uint8_t> written(512);
  for (int s = 0; s < 9; ++s) {
    // Adding s makes the nine sectors differ. After the loop the vector still holds the last one,
    // sector 9, and that is what the comparisons below expect.
    for (int i = 0; i < 512; ++i) written[i] = static_cast<uint8_t>(i * 3 + s);
    PutBufferSector(s, written);
  }
  ASSERT_EQ(Call(0x03, 9, 4, 1, 1).ah(), 0x00);
  EjectA();

  std::vector<uint8_t> saved = fixtures::ReadFileBytes(path);
  // An ImageDisk file starts with a line of version and date, then free text up to the byte 1Ah.
  const std::string header = "IMD 1.18: 01/01/2000 00:00:00\r\ntest fixture\r\n\x1a";
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + long(header.size())), header) << "the header text is kept";
  fixtures::LoadedDisk disk = fixtures::LoadDiskImage(path);
  EXPECT_EQ(disk.Track(7, 0), nullptr) << "an unformatted track stays unformatted";
  ASSERT_NE(disk.Sector(2, 1, 3), nullptr);
  EXPECT_TRUE(disk.Sector(2, 1, 3)->crc_error);
  EXPECT_EQ(disk.Sector(3, 0, 9), nullptr);
  ASSERT_NE(disk.Track(5, 1), nullptr);
  EXPECT_EQ(disk.Track(5, 1)->rate_kbps, 300);
  // The other side of cylinder 5 keeps the normal rate, so the odd one has not spread.
  EXPECT_EQ(disk.Track(5, 0)->rate_kbps, 250);
  EXPECT_EQ(disk.Sector(5, 0, 2)->data, PatternSector(5, 0, 2));
  EXPECT_EQ(disk.Sector(4, 1, 9)->data, written);

  // The disk goes in again from the saved file, so these reads see what was stored and not what
  // the drive still had in memory.
  InsertA(path);
  SetDensity(false);
  FillBuffer(0);
  ASSERT_EQ(Call(0x02, 9, 4, 1, 1).ah(), 0x00);
  EXPECT_EQ(BufferSector(8), written);
  // The bad sector 3 still stops the read after the disk has been saved and loaded.
  EXPECT_EQ(Call(0x02, 9, 2, 1, 1).ah(), 0x10);
}

TEST_F(DisketteDrivesTest, WriteClearsACrcErrorOnTheNextRead) {
  InsertA(Fixture(Format::k1440K, Image::kImd, CrcAt(0, 0, 2)));
  SetDensity(true);
  PutBufferSector(0, std::vector<uint8_t>(512, 0x42));
  ASSERT_EQ(Call(0x03, 1, 0, 2, 0).ah(), 0x00);
  FillBuffer(0);
  // Reads sectors 1 and 2 together: status 00h shows that sector 2 no longer fails, and its new
  // data is at index 1.
  pc::Registers read = Call(0x02, 2, 0, 1, 0);
  EXPECT_EQ(read.ah(), 0x00);
  EXPECT_EQ(BufferSector(1), std::vector<uint8_t>(512, 0x42));
}

struct BlankFormatCase {
  const char* name;
  // Added to the disk's text after the new option; empty leaves the kind to the drives, which then
  // take 3.5-inch.
  const char* kind_option;
  bool high_density;
  // What one formatted track has to hold: as many sectors as fit at the selected density, and the
  // rate it is recorded at.
  int sectors, rate_kbps;
};

class BlankFormatTest : public DisketteDrivesTest, public ::testing::WithParamInterface<BlankFormatCase> {};

// Each case asks for the same 18 sectors, so the number found afterwards is the drive's own limit.
// A read of exactly that many succeeds, and the sector after them gives 04h.
TEST_P(BlankFormatTest, FormattedTrackHoldsWhatTheDensityAllows) {
  const BlankFormatCase& c = GetParam();
  std::string path = PathOf("blank.imd");
  InsertA(path + ",new" + c.kind_option);
  ASSERT_EQ(SetDensity(c.high_density), 0);
  EXPECT_EQ(Call(0x04, 1, 0, 1, 0).ah(), 0x02) << "a blank disk is unformatted";
  ASSERT_EQ(FormatTrack(12, 1), 0x00);
  FillBuffer(0);
  pc::Registers read = Call(0x02, static_cast<uint8_t>(c.sectors), 12, 1, 1);
  EXPECT_EQ(read.ah(), 0x00);
  EXPECT_EQ(read.al(), c.sectors);
  // F6h is the byte a format fills new sectors with.
  EXPECT_EQ(BufferSector(c.sectors - 1), std::vector<uint8_t>(512, 0xF6));
  EXPECT_EQ(Call(0x04, 1, 12, c.sectors + 1, 1).ah(), 0x04);
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is saved before the disk comes out";
  EjectA();

  fixtures::LoadedDisk disk = fixtures::LoadDiskImage(path);
  // Only the one formatted track is in the file; the blank ones around it are left out.
  EXPECT_EQ(disk.tracks.size(), 1u);
  ASSERT_NE(disk.Track(12, 1), nullptr);
  EXPECT_EQ(disk.Track(12, 1)->rate_kbps, c.rate_kbps);
  EXPECT_EQ(disk.Track(12, 1)->sectors.size(), static_cast<size_t>(c.sectors));
  EXPECT_EQ(disk.Sector(12, 1, 1)->data, std::vector<uint8_t>(512, 0xF6));
}

// The 5.25-inch drive turns at 360 rpm instead of 300, so at double density it records at 250 x
// 360 / 300 = 300 kbps. Nine sectors fit either way.
INSTANTIATE_TEST_SUITE_P(Drives, BlankFormatTest,
                         ::testing::Values(BlankFormatCase{"F360K", ",kind=5.25", false, 9, 300},
                                           BlankFormatCase{"F720K", "", false, 9, 250},
                                           BlankFormatCase{"F1200K", ",kind=5.25", true, 15, 500},
                                           BlankFormatCase{"F1440K", ",kind=3.5", true, 18, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BlankRawCase {
  const char* name;
  // The ending makes the file a raw image, and capital letters serve as well as small ones.
  const char* file_name;
  const char* kind_option;
  bool high_density;
  int cylinder, sectors;
  // The size of the whole disk, although only one track is ever formatted.
  size_t file_bytes;
};

class BlankRawTest : public DisketteDrivesTest, public ::testing::WithParamInterface<BlankRawCase> {};

// A raw file has nowhere to note its geometry, so the first format settles it from the density and
// the disk's kind. The file is then written at full size, however few tracks were formatted.
TEST_P(BlankRawTest, FirstFormatFixesTheGeometryOfTheNewFile) {
  const BlankRawCase& c = GetParam();
  std::string path = PathOf(c.file_name);
  InsertA(path + ",new" + c.kind_option);
  SetDensity(c.high_density);
  ASSERT_EQ(FormatTrack(c.cylinder, 1), 0x00);
  PutBufferSector(0, PatternSector(c.cylinder, 1, c.sectors));
  ASSERT_EQ(Call(0x03, 1, c.cylinder, c.sectors, 1).ah(), 0x00);
  EjectA();

  std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), c.file_bytes);
  size_t track_bytes = size_t(c.sectors) * 512;
  // Tracks lie in the order cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0 and so on. For
  // Hd35, track 20 x 2 + 1 = 41 begins at 41 x 9216 = 377856, and its sector 18 another 17 x 512 =
  // 8704 bytes on, at 386560.
  size_t written_at = (size_t(c.cylinder) * 2 + 1) * track_bytes + (c.sectors - 1) * 512;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(written_at), bytes.begin() + long(written_at + 512)),
            PatternSector(c.cylinder, 1, c.sectors));
  // The byte before the written sector is the last of the sector preceding it, which was formatted
  // but not written.
  EXPECT_EQ(bytes[written_at - 1], 0xF6) << "the rest of the formatted track";
  EXPECT_EQ(bytes[0], 0x00) << "never formatted tracks are saved as zeros";
}

// The sizes are cylinders x 2 sides x sectors x 512: 80 x 2 x 18 x 512 = 1474560, with 15 sectors
// 1228800, with 9 sectors 737280, and 368640 for the 5.25-inch double-density disk with its 40
// cylinders.
INSTANTIATE_TEST_SUITE_P(Drives, BlankRawTest,
                         ::testing::Values(BlankRawCase{"Hd35", "new.img", "", true, 20, 18, 1474560},
                                           BlankRawCase{"Hd525", "NEW.IMA", ",kind=5.25", true, 20, 15, 1228800},
                                           BlankRawCase{"Dd35", "new.ima", "", false, 20, 9, 737280},
                                           BlankRawCase{"Dd525", "new.img", ",kind=5.25", false, 20, 9, 368640}),
                         [](const auto& info) { return std::string(info.param.name); });

// ImageDisk keeps one sector size per track, the first sector's: a smaller sector is
// saved padded with zeros, a larger one cut.
TEST_F(DisketteDrivesTest, SectorsOfOtherSizesAreSavedAtTheFirstSectorsSize) {
  std::string path = PathOf("mixed.imd");
  InsertA(path + ",new");
  SetDensity(true);
  PutFormatTable(3, 0);
  // Sectors of 512, 256 and 1024 bytes. The first one sets the size for the whole saved track.
  const uint8_t size_codes[] = {2, 1, 3};
  // The size code is the fourth byte of each four-byte entry, hence k * 4 + 3.
  for (uint32_t k = 0; k < 3; ++k) memory_.SetByte(pc::Memory::Linear(kTableSegment, 0) + k * 4 + 3, size_codes[k]);
  ASSERT_EQ(Call(0x05, 3, 3, 0, 0, kTableSegment).ah(), 0x00);
  EjectA();

  fixtures::LoadedDisk disk = fixtures::LoadDiskImage(path);
  ASSERT_NE(disk.Track(3, 0), nullptr);
  ASSERT_EQ(disk.Track(3, 0)->sectors.size(), 3u);
  std::vector<uint8_t> padded(512, 0x00);
  // The 256 formatted bytes come first and the zeros that pad the sector to 512 after them.
  std::fill_n(padded.begin(), 256, 0xF6);
  EXPECT_EQ(disk.Sector(3, 0, 1)->data, std::vector<uint8_t>(512, 0xF6));
  EXPECT_EQ(disk.Sector(3, 0, 2)->data, padded);
  EXPECT_EQ(disk.Sector(3, 0, 3)->data, std::vector<uint8_t>(512, 0xF6));
}

// The header decides before the size: an ImageDisk file that has a raw image's size is read
// as ImageDisk (here one FM track without sectors, which no PC controller finds).
TEST_F(DisketteDrivesTest, ImageDiskFileOfARawImagesSizeIsImageDisk) {
  std::string path = PathOf("odd.img");
  std::string bytes = "IMD 1.18: 01/01/2000 00:00:00\r\nabc\x1a";
  bytes.resize(737280, '\0');  // records of five zeros: cylinder 0, head 0, FM, no sectors
  std::ofstream(path, std::ios::binary) << bytes;
  InsertA(path);
  // Taken for a raw 720K disk, the file would answer both reads with 00h. The 02h shows that the
  // header was followed.
  SetDensity(false);
  EXPECT_EQ(Call(0x02, 1, 0, 1, 0).ah(), 0x02);
  EXPECT_EQ(Call(0x02, 1, 1, 1, 0).ah(), 0x02);
}

TEST_F(DisketteDrivesTest, UntouchedBlankDiskLeavesNoFile) {
  std::string path = PathOf("never.imd");
  InsertA(path + ",new");
  SetDensity(true);
  // Reading a blank disk fails and changes nothing, so there is nothing to save at the eject.
  Call(0x02, 18, 0, 1, 0);
  EjectA();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Formatting the first track of a raw image in another geometry reformats the disk, as a
// real drive would: the other tracks are unformatted until they are formatted too.
TEST_F(DisketteDrivesTest, ReformattingTheFirstTrackLaysARawImageOutAfresh) {
  std::string path = Fixture(Format::k720K, Image::kRaw);
  InsertA(path);
  SetDensity(true);
  // Puts 18 sectors on the first track of a disk laid out with 9.
  ASSERT_EQ(FormatTrack(0, 0), 0x00);
  EXPECT_EQ(Call(0x04, 18, 0, 1, 0).ah(), 0x00);
  EXPECT_EQ(Call(0x04, 1, 0, 1, 1).ah(), 0x02) << "the rest of the disk is unformatted";
  SetDensity(false);
  // Cylinder 5 was readable at this density before the format, so 02h shows that the old layout is
  // gone from the whole disk.
  EXPECT_EQ(Call(0x04, 1, 5, 1, 0).ah(), 0x02) << "no old double-density track is left";
  SetDensity(true);
  // The last track of the disk, so that its last sector has to be the last 512 bytes of the file.
  ASSERT_EQ(FormatTrack(79, 1), 0x00);
  PutBufferSector(0, PatternSector(79, 1, 18));
  ASSERT_EQ(Call(0x03, 1, 79, 18, 1).ah(), 0x00);
  EjectA();
  std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 1474560u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 512, bytes.end()), PatternSector(79, 1, 18));
  EXPECT_EQ(bytes[0], 0xF6);
  // Offset 18 x 512 = 9216 is where cylinder 0, head 1 begins.
  EXPECT_EQ(bytes[18 * 512], 0x00) << "a track never formatted again is saved as zeros";
  EXPECT_TRUE(drives_->all_saved());
}

// A raw file holds one geometry: a disk whose tracks no longer share one is kept as
// ImageDisk beside it, and the raw file stays as it was.
TEST_F(DisketteDrivesTest, RawImageWithTracksOfMixedGeometryIsSavedAsImageDiskBesideIt) {
  std::string path = Fixture(Format::k720K, Image::kRaw);
  std::vector<uint8_t> before = fixtures::ReadFileBytes(path);
  InsertA(path);
  SetDensity(true);
  // Formatting a track other than the first leaves the others as they are, so the disk now has 18
  // sectors on this track and 9 on the rest.
  ASSERT_EQ(FormatTrack(5, 1), 0x00);
  PutBufferSector(0, std::vector<uint8_t>(512, 0x42));
  ASSERT_EQ(Call(0x03, 1, 5, 18, 1).ah(), 0x00);
  testing::internal::CaptureStderr();
  // The report of a save that went elsewhere is written to stderr, so the capture has to surround
  // the shutdown.
  drives_->Shutdown();
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fixtures::ReadFileBytes(path), before);
  fixtures::LoadedDisk kept = fixtures::LoadDiskImage(path + ".trackdup-1.imd");
  // The saved ImageDisk holds both sorts of track: the new one at 500 kbps, and its neighbour on
  // the other side as it was, at 250.
  EXPECT_EQ(kept.Sector(5, 1, 18)->data, std::vector<uint8_t>(512, 0x42));
  EXPECT_EQ(kept.Track(5, 1)->rate_kbps, 500);
  EXPECT_EQ(kept.Sector(5, 0, 9)->data, PatternSector(5, 0, 9));
  EXPECT_EQ(kept.Track(5, 0)->rate_kbps, 250);
  EXPECT_NE(told.find("\"" + path + "\" is kept as it was and the disk is saved as ImageDisk to \"" + path + ".trackdup-1.imd\""),
            std::string::npos)
      << told;
  // Nothing is lost, but a disk that went beside its own file does not count as saved.
  EXPECT_FALSE(drives_->all_saved());
}

// A new raw disk whose tracks do not share one geometry never becomes a raw file, and the
// message does not speak of a file kept that was never there.
TEST_F(DisketteDrivesTest, NewRawDiskOfMixedGeometryIsSavedOnlyAsImageDisk) {
  std::string path = PathOf("new.img");
  InsertA(path + ",new");
  SetDensity(false);
  // A track of 9 sectors, and below one of 18: the two have no geometry in common that a raw file
  // could take.
  ASSERT_EQ(FormatTrack(0, 0), 0x00);
  SetDensity(true);
  ASSERT_EQ(FormatTrack(5, 1), 0x00);
  testing::internal::CaptureStderr();
  drives_->Shutdown();
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(fixtures::LoadDiskImage(path + ".trackdup-1.imd").Track(5, 1)->sectors.size(), 18u);
  EXPECT_NE(told.find("\"" + path + "\" is not made and the disk is saved as ImageDisk to \"" + path + ".trackdup-1.imd\""),
            std::string::npos)
      << told;
}

// Formats a single track of a 1.44M disk at the lower density. That track then answers only at
// double density, with 9 sectors, while the next cylinder keeps its 18 sectors and their data.
TEST_F(DisketteDrivesTest, DoubleDensityFormatOfAnHdDiskTakesNineSectors) {
  std::string path = Fixture(Format::k1440K, Image::kImd);
  InsertA(path);
  SetDensity(false);
  ASSERT_EQ(FormatTrack(30, 0), 0x00);
  EXPECT_EQ(Call(0x04, 9, 30, 1, 0).ah(), 0x00);
  EXPECT_EQ(Call(0x04, 1, 30, 10, 0).ah(), 0x04);
  SetDensity(true);
  EXPECT_EQ(Call(0x04, 1, 30, 1, 0).ah(), 0x02) << "the track is now recorded at double density";
  EXPECT_EQ(Call(0x04, 18, 31, 1, 0).ah(), 0x00);
  EjectA();
  fixtures::LoadedDisk disk = fixtures::LoadDiskImage(path);
  EXPECT_EQ(disk.Track(30, 0)->rate_kbps, 250);
  EXPECT_EQ(disk.Track(30, 0)->sectors.size(), 9u);
  EXPECT_EQ(disk.Sector(31, 0, 18)->data, PatternSector(31, 0, 18));
}

// ---------------------------------------------------------------------------------------
// Disk changes and the disk text.

TEST_F(DisketteDrivesTest, DisksInLineGoInOneAfterAnotherAndComeRoundAgain) {
  fixtures::WriteRawImage(PathOf("one.img"), Format::k720K);
  fixtures::WriteRawImage(PathOf("two.img"), Format::k1440K);
  LineUp(0, PathOf("one.img"));
  LineUp(0, PathOf("two.img") + ",ro");
  EXPECT_EQ(drives_->Describe(0), "A: 1/2 " + PathOf("one.img"));
  SetDensity(true);
  EXPECT_EQ(Call(0x04, 1, 0, 18, 0).ah(), 0x02);
  drives_->InsertNextInLine(0);
  EXPECT_EQ(drives_->Describe(0), "A: 2/2 " + PathOf("two.img") + " (write-protected)");
  EXPECT_EQ(Call(0x04, 1, 0, 18, 0).ah(), 0x00);
  drives_->InsertNextInLine(0);
  EXPECT_EQ(drives_->Describe(0), "A: 1/2 " + PathOf("one.img"));
  EXPECT_EQ(Call(0x04, 1, 0, 18, 0).ah(), 0x02);
  EXPECT_EQ(drives_->Describe(1), "B: (no disk)");
}

TEST_F(DisketteDrivesTest, NewDiskInLineIsItsFileWhenItComesRound) {
  fixtures::WriteRawImage(PathOf("source.img"), Format::k720K);
  LineUp(0, PathOf("new.imd") + ",new");
  LineUp(0, PathOf("source.img"));
  EXPECT_EQ(drives_->Describe(0), "A: 1/2 " + PathOf("new.imd") + " (new blank disk, ImageDisk image, 3.5\")");
  SetDensity(false);
  ASSERT_EQ(FormatTrack(3, 0), 0x00);
  EXPECT_EQ(drives_->Describe(0), "A: 1/2 " + PathOf("new.imd")) << "written: no longer blank";
  // The first step takes the new disk out, which saves it, and puts the source in. The second
  // comes round to the new disk, which is now loaded from its file and not made blank again.
  drives_->InsertNextInLine(0);
  drives_->InsertNextInLine(0);
  EXPECT_EQ(drives_->Describe(0), "A: 1/2 " + PathOf("new.imd"));
  EXPECT_EQ(Call(0x04, 9, 3, 1, 0).ah(), 0x00) << "the formatted track came back from the file";
}

// A disk put in without an eject first still causes the old one to be saved.
TEST_F(DisketteDrivesTest, DiskChangeSavesTheDiskThatComesOut) {
  std::string path = InsertWrittenDisk();
  std::string error;
  ASSERT_TRUE(drives_->Insert(0, Disk(PathOf("other.imd") + ",new"), &error)) << error;
  EXPECT_EQ(fixtures::LoadDiskImage(path).Sector(0, 0, 1)->data, std::vector<uint8_t>(512, 0x99));
  EXPECT_EQ(Call(0x04, 1, 0, 1, 0).ah(), 0x02) << "the new blank disk is in";
}

TEST_F(DisketteDrivesTest, ChangedDiskIsOnTheHostAfterEachSaveAndUnchangedOneIsNotRewritten) {
  std::string path = Fixture(Format::k720K, Image::kRaw);
  InsertA(path);
  SetDensity(false);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  drives_->SaveChanged();
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A save that replaced the file would give it another inode; the same number means that the file
  // was left alone.
  EXPECT_EQ(after.st_ino, before.st_ino) << "nothing written, nothing saved";
  PutBufferSector(0, std::vector<uint8_t>(512, 0x99));
  ASSERT_EQ(Call(0x03, 1, 2, 3, 1).ah(), 0x00);
  drives_->SaveChanged();
  EXPECT_EQ(fixtures::LoadDiskImage(path).Sector(2, 1, 3)->data, std::vector<uint8_t>(512, 0x99));
  EXPECT_TRUE(drives_->all_saved());
  // The file is now what the save wrote: the next save replaces it in place.
  PutBufferSector(0, std::vector<uint8_t>(512, 0x77));
  // Another track than the first write's, so the second save has to contain both.
  ASSERT_EQ(Call(0x03, 1, 5, 1, 0).ah(), 0x00);
  drives_->SaveChanged();
  fixtures::LoadedDisk saved = fixtures::LoadDiskImage(path);
  EXPECT_EQ(saved.Sector(5, 0, 1)->data, std::vector<uint8_t>(512, 0x77));
  EXPECT_EQ(saved.Sector(2, 1, 3)->data, std::vector<uint8_t>(512, 0x99));
  EXPECT_FALSE(std::filesystem::exists(path + ".trackdup-1")) << "a disk saved once is not taken for one changed on the host";
  EXPECT_TRUE(drives_->all_saved());
}

// A save that fails (here the host's limit on a file's size) leaves the disk unsaved only
// until a later save succeeds: with room made meanwhile, the run ends with every disk saved.
TEST_F(DisketteDrivesTest, DiskSavedAtALaterTryCountsAsSaved) {
  std::string path = Fixture(Format::k720K, Image::kRaw);
  InsertA(path);
  SetDensity(false);
  PutBufferSector(0, std::vector<uint8_t>(512, 0x99));
  ASSERT_EQ(Call(0x03, 1, 2, 3, 1).ah(), 0x00);
  // Going over the file size limit raises this signal, which would end the test process. Ignored,
  // it leaves the write to fail with an error that the drives can report.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit room {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &room), 0);
  rlimit little = room;
  // Well below the 737280 bytes of the image. Only the soft limit is lowered, so it can be raised
  // again afterwards.
  little.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &little), 0);
  testing::internal::CaptureStderr();
  drives_->SaveChanged();
  // The limit holds for the whole process, so it is lifted before anything else has to write a
  // file.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &room), 0);
  EXPECT_FALSE(drives_->all_saved());
  EXPECT_NE(drives_->Describe(0).find("(NOT SAVED)"), std::string::npos) << drives_->Describe(0);
  // The failed save left the disk marked as changed, so this call tries again without a new write.
  drives_->SaveChanged();
  EXPECT_TRUE(drives_->all_saved());
  drives_->Shutdown();
  const std::string told = testing::internal::GetCapturedStderr();
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(drives_->all_saved());
  EXPECT_NE(told.find("A: \"" + path + "\" could not be saved: "), std::string::npos) << told;
  EXPECT_NE(told.find("A: \"" + path + "\" is saved now, at a later try"), std::string::npos) << told;
  EXPECT_EQ(fixtures::LoadDiskImage(path).Sector(2, 1, 3)->data, std::vector<uint8_t>(512, 0x99));
}

// A file changed on the host since it was opened (or made where a new disk was to be) is
// kept as it is; the disk goes to NAME.trackdup-1 and the report says so. That holds too for
// a raw image changed before the disk's first write, which is when it is first read whole.
TEST_F(DisketteDrivesTest, FileChangedOnTheHostIsKeptAndTheDiskGoesBesideIt) {
  enum class Kind { kNew, kJustWritten, kOld };
  for (Kind disk : {Kind::kNew, Kind::kJustWritten, Kind::kOld}) {
    SCOPED_TRACE(disk == Kind::kNew ? "new disk" : disk == Kind::kJustWritten ? "image just written" : "old image");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::string path = PathOf("disk.img");
    // As long as the 720K image it replaces, so the size alone does not give the change away.
    const std::string host_bytes(737280, 'h');
    if (disk == Kind::kNew) {
      InsertA(path + ",new");
      SetDensity(false);
      ASSERT_EQ(FormatTrack(2, 1), 0x00);
    } else {
      fixtures::WriteRawImage(path, Format::k720K);
      if (disk == Kind::kOld)
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
      InsertA(path);
      SetDensity(false);
      // An old image is changed before the first write, one just written after it.
      if (disk == Kind::kOld) std::ofstream(path, std::ios::binary) << host_bytes;
    }
    PutBufferSector(0, std::vector<uint8_t>(512, 0x99));
    ASSERT_EQ(Call(0x03, 1, 2, 1, 1).ah(), 0x00);
    if (disk != Kind::kOld) std::ofstream(path, std::ios::binary) << host_bytes;
    testing::internal::CaptureStderr();
    drives_->Shutdown();
    const std::string told = testing::internal::GetCapturedStderr();
    // Compared inside EXPECT_TRUE, so that a failure does not print two lists of 737280 bytes.
    EXPECT_TRUE(fixtures::ReadFileBytes(path) == std::vector<uint8_t>(host_bytes.begin(), host_bytes.end()));
    EXPECT_EQ(fixtures::LoadDiskImage(path + ".trackdup-1").Sector(2, 1, 1)->data, std::vector<uint8_t>(512, 0x99));
    EXPECT_NE(told.find("\"" + path + "\" was changed on the host since it was loaded and is kept as it is; " +
                        "the disk is saved to \"" + path + ".trackdup-1\""),
              std::string::npos)
        << told;
    EXPECT_FALSE(drives_->all_saved());
    // The old drives have been shut down, so the next kind of disk gets new ones.
    Rebuild(pc::DriveSpeed::kInstant);
  }
}

// Until its first change a raw image is read from its file as the drive reaches each track.
// One changed on the host meanwhile (cut short, or rewritten in place) is a disk taken out
// from the next track on: its tracks never mix with those read before, it takes no write,
// it is left as the host made it, and the report says why.
TEST_F(DisketteDrivesTest, RawImageChangedOnTheHostUnderItsReadsIsADiskTakenOut) {
  for (bool cut_short : {true, false}) {
    SCOPED_TRACE(cut_short ? "cut short" : "rewritten in place");
    Rebuild(pc::DriveSpeed::kInstant);
    std::string path = Fixture(Format::k1440K, Image::kRaw);
    // Set back so that either change below gives the file a different time.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    InsertA(path);
    SetDensity(true);
    // A first read that works, so that the later 80h can only come from the change on the host.
    ASSERT_EQ(Call(0x02, 1, 79, 18, 1).ah(), 0x00);
    EXPECT_EQ(BufferSector(0), PatternSector(79, 1, 18));
    if (cut_short) {
      // Cuts the file to 737280 bytes, which still hold cylinders 0 to 39 in full.
      std::filesystem::resize_file(path, 40 * 2 * 18 * 512);
    } else {
      // Opened for reading and writing, the file is not emptied first: its size and identity stay
      // the same and only its bytes change.
      std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << std::string(1474560, 'h');
    }
    const std::vector<uint8_t> host_bytes = fixtures::ReadFileBytes(path);
    // Even the cut file still holds all of cylinder 39, yet the read is refused: what counts is
    // that the file changed, not whether this track can still be read.
    EXPECT_EQ(Call(0x02, 1, 39, 18, 1).ah(), 0x80) << "a track of the changed file";
    EXPECT_EQ(Call(0x02, 1, 40, 1, 0).ah(), 0x80);
    EXPECT_EQ(Call(0x03, 1, 0, 1, 0).ah(), 0x80);
    EXPECT_EQ(FormatTrack(0, 0), 0x80);
    testing::internal::CaptureStderr();
    drives_->Shutdown();
    const std::string told = testing::internal::GetCapturedStderr();
    // The whole text is compared, so a second message, such as one about a failed save, would fail
    // the test too.
    EXPECT_EQ(told, "trackdup: A: \"" + path + "\" was changed on the host while it was read; from then on the drive "
                    "took it for a disk taken out, so that nothing read from it mixes two disks\n");
    EXPECT_EQ(fixtures::ReadFileBytes(path), host_bytes);
    // No write was accepted after the change, so there is no disk to keep beside the file.
    EXPECT_FALSE(std::filesystem::exists(path + ".trackdup-1"));
  }
}

// A change to a disk that cannot be read (here a damaged CopyQM file, which crashes
// LibDsk's driver) costs nothing: the disk that came out is saved, and the PC goes on.
TEST_F(DisketteDrivesTest, ChangeToADamagedDiskKeepsWhatWasWrittenBefore) {
  std::string path = InsertWrittenDisk();
  std::string error;
  // The disk in the drive is taken out and saved before the new one is found to be unreadable, so
  // the failed change leaves the drive empty.
  EXPECT_FALSE(drives_->Insert(0, Disk(std::string(TRACKDUP_SOURCE_DIR) + "/tests/fixtures/damaged.cqm,ro"), &error));
  EXPECT_NE(error.find("LibDsk"), std::string::npos) << error;
  EXPECT_EQ(fixtures::LoadDiskImage(path).Sector(0, 0, 1)->data, std::vector<uint8_t>(512, 0x99));
  EXPECT_EQ(drives_->Describe(0), "A: (no disk)");
}

TEST_F(DisketteDrivesTest, ShutdownSavesEveryDisk) {
  std::string path = Fixture(Format::k720K, Image::kImd);
  InsertA(path);
  SetDensity(false);
  ASSERT_EQ(FormatTrack(79, 1), 0x00);
  // Nothing is ejected and Shutdown is not called: destroying the drives has to save the disk by
  // itself.
  drives_.reset();
  EXPECT_EQ(fixtures::LoadDiskImage(path).Sector(79, 1, 1)->data, std::vector<uint8_t>(512, 0xF6));
}

TEST_F(DisketteDrivesTest, DisksThatCannotBeOpenedAreRefused) {
  std::vector<uint8_t> odd(1000, 0);
  std::string odd_path = PathOf("odd.bin");
  {
    // The block closes the stream, so that the bytes are in the file before the drives open it.
    std::ofstream(odd_path, std::ios::binary).write(reinterpret_cast<const char*>(odd.data()), 1000);
  }
  std::string damaged_path = PathOf("damaged.imd");
  {
    // A valid header followed by a track record that breaks off.
    std::ofstream(damaged_path, std::ios::binary) << "IMD 1.18: header\x1a\x05\x00\x00\x09";
  }
  // A missing folder, a size that fits no disk format, a damaged image and a folder in place of a
  // file. Each has to be refused with a reason, and none may join the line.
  for (const std::string& path : {PathOf("no/such/folder/a.imd"), odd_path, damaged_path, folder_.string()}) {
    std::string error;
    EXPECT_FALSE(drives_->AddToLine(1, pc::DiskSpec{path}, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
  EXPECT_EQ(drives_->Describe(1), "B: (no disk)");
}

struct SpecCase {
  const char* text;
  bool valid;
  // This and the fields below are compared only when the text is valid.
  std::string path;
  bool new_disk, write_protected;
  pc::DiskSpec::Kind kind;
};

TEST(ParseDiskSpecTest, PathAndOptions) {
  using Kind = pc::DiskSpec::Kind;
  // A single comma begins an option and a doubled one stands for a comma in the name, so
  // "odd,,,,name,," is the name "odd,,name,". That is why "a,b.img" fails, as b.img is no option,
  // and "a.img," fails for its empty one.
  const SpecCase cases[] = {
      {"a.img", true, "a.img", false, false, Kind::kFromDisk},
      {"dir/b.imd,ro", true, "dir/b.imd", false, true, Kind::kFromDisk},
      {"b.imd,kind=5.25,ro", true, "b.imd", false, true, Kind::kInch525},
      {"c.imd,kind=3.5", true, "c.imd", false, false, Kind::kInch35},
      {"n.img,new", true, "n.img", true, false, Kind::kFromDisk},
      {"a,,b.img,new,kind=5.25", true, "a,b.img", true, false, Kind::kInch525},
      {"odd,,,,name,,", true, "odd,,name,", false, false, Kind::kFromDisk},
      {"", false, "", false, false, Kind::kFromDisk},
      {",ro", false, "", false, false, Kind::kFromDisk},
      {"a.img,rw", false, "", false, false, Kind::kFromDisk},
      {"a.img,kind=8", false, "", false, false, Kind::kFromDisk},
      {"a.img,", false, "", false, false, Kind::kFromDisk},
      {"a,b.img", false, "", false, false, Kind::kFromDisk},
  };
  for (const SpecCase& c : cases) {
    std::string error;
    std::optional<pc::DiskSpec> disk_spec = pc::ParseDiskSpec(c.text, &error);
    ASSERT_EQ(disk_spec.has_value(), c.valid) << c.text;
    if (!disk_spec) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(disk_spec->path, c.path);
    EXPECT_EQ(disk_spec->new_disk, c.new_disk) << c.text;
    EXPECT_EQ(disk_spec->write_protected, c.write_protected) << c.text;
    EXPECT_EQ(disk_spec->kind, c.kind) << c.text;
  }
}

// A new disk without a kind is of the kind of the disks lined up in its own drive (a copy
// through one drive), else of the other drive's first disk, else 3.5-inch.
TEST_F(DisketteDrivesTest, NewDiskTakesTheKindOfItsLineElseOfTheOtherDrivesFirstDisk) {
  struct Case {
    std::vector<std::string> line_a, line_b;  // "new" is the new disk, a format its fixture
    const char* row;
  };
  const std::map<std::string, Format> formats = {
      {"1200K", Format::k1200K}, {"360K", Format::k360K}, {"720K", Format::k720K}, {"1440K", Format::k1440K}};
  const Case cases[] = {
      {{"new"}, {"1200K"}, "(new blank disk, ImageDisk image, 5.25\")"},
      {{"new"}, {"360K"}, "(new blank disk, ImageDisk image, 5.25\")"},
      {{"new"}, {"720K"}, "(new blank disk, ImageDisk image, 3.5\")"},
      {{"new,kind=3.5"}, {"1200K"}, "(new blank disk, ImageDisk image, 3.5\")"},
      {{"new"}, {}, "(new blank disk, ImageDisk image, 3.5\")"},
      {{"1200K", "new"}, {}, "(new blank disk, ImageDisk image, 5.25\")"},
      {{"360K", "new"}, {"1440K"}, "(new blank disk, ImageDisk image, 5.25\")"},
      {{"new", "1200K"}, {"1440K"}, "(new blank disk, ImageDisk image, 5.25\")"},
      {{"1440K", "new"}, {"1200K"}, "(new blank disk, ImageDisk image, 3.5\")"},
      {{"new,kind=5.25", "new"}, {"1440K"}, "(new blank disk, ImageDisk image, 5.25\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line_a) + " and B: " + ::testing::PrintToString(c.line_b));
    Rebuild(pc::DriveSpeed::kInstant);
    std::vector<pc::DiskSpec> lines[2];
    // The place of the new disk in A:'s line, and so the number of changes that bring it into the
    // drive. With two new disks the later one counts, so the last case looks at the disk without a
    // kind of its own.
    size_t new_place = 0;
    for (int drive : {0, 1}) {
      for (const std::string& name : drive == 0 ? c.line_a : c.line_b) {
        if (name.starts_with("new")) {
          if (drive == 0) new_place = lines[0].size();
          std::string path = PathOf("new" + std::to_string(lines[drive].size()) + ".imd");
          // An earlier case formatted a disk of this name, and it was saved when the drives were
          // rebuilt; the new disk needs a name that is free.
          std::filesystem::remove(path);
          // The name doubles as the options: "new,kind=3.5" gives the path followed by both.
          lines[drive].push_back(Disk(path + "," + name));
        } else {
          fixtures::WriteRawImage(PathOf(name + ".img"), formats.at(name));
          lines[drive].push_back(Disk(PathOf(name + ".img")));
        }
      }
    }
    std::string error;
    // Both lines go in together, because the kind of a new disk can depend on disks that come
    // after it or on those in B:.
    ASSERT_TRUE(drives_->SetUp(lines[0], lines[1], &error)) << error;
    for (size_t i = 0; i < new_place; ++i) drives_->InsertNextInLine(0);
    EXPECT_NE(drives_->Describe(0).find(c.row), std::string::npos) << drives_->Describe(0);
    SetDensity(true);
    ASSERT_EQ(FormatTrack(0, 0), 0x00);
    bool five_inch = std::string(c.row).find("5.25") != std::string::npos;
    // The printed kind has to be the real one: at high density a 5.25-inch track ends at sector
    // 15, so 16 gives 04h, while a 3.5-inch track has a sector 18.
    EXPECT_EQ(Call(0x04, 1, 0, five_inch ? 16 : 18, 0).ah(), five_inch ? 0x04 : 0x00) << "sectors a track holds";
  }
}

// ---------------------------------------------------------------------------------------
// The timing model.

struct TimingStep {
  uint8_t function;
  int cylinder;
};
struct TimingCase {
  const char* name;
  Format format;
  pc::DriveSpeed speed;
  std::vector<TimingStep> steps;
  // The time that all the steps together take on the virtual clock.
  uint32_t milliseconds;
};

class TimingTest : public DisketteDrivesTest, public ::testing::WithParamInterface<TimingCase> {};

// Sums the virtual time over a series of whole-track requests on head 0. The clock is read after
// the disk is in and the density selected, so only the steps themselves count.
TEST_P(TimingTest, SeekSettleLatencyAndOneTurnPerTrack) {
  const TimingCase& c = GetParam();
  Rebuild(c.speed);
  InsertA(Fixture(c.format, Image::kImd));
  bool high = fixtures::GeometryOf(c.format).rate_kbps == 500;
  SetDensity(high);
  uint32_t start = Milliseconds(clock_.Now());
  for (const TimingStep& step : c.steps) {
    // A format needs its address table in memory first, so it goes through the helper that writes
    // it.
    if (step.function == 0x05)
      FormatTrack(step.cylinder, 0);
    else
      Call(step.function, static_cast<uint8_t>(fixtures::GeometryOf(c.format).sectors), step.cylinder, 1, 0);
  }
  EXPECT_EQ(Milliseconds(clock_.Now()) - start, c.milliseconds);
}

using pc::DriveSpeed;
// A request on the cylinder where the head already stands costs no seek or settling, only 100 ms
// of latency and a turn of 200 ms: three make 900 ms, and fast speed takes a sixth of that, 150
// ms. The six 5.25-inch requests come to 6 x 250 = 1500 ms. Cylinder 90 is beyond the drive, so
// the request fails without using any time.
INSTANTIATE_TEST_SUITE_P(
    Drives, TimingTest,
    ::testing::Values(
        // 10 cylinders out and back: 2 x (30 seek + 15 settle + 100 latency + 200 turn).
        TimingCase{"SeekOutAndBack", Format::k1440K, DriveSpeed::kAuthentic, {{0x02, 10}, {0x02, 0}}, 690},
        TimingCase{"SameCylinder", Format::k720K, DriveSpeed::kAuthentic, {{0x02, 0}, {0x04, 0}, {0x03, 0}}, 900},
        TimingCase{"FastTakesASixth", Format::k720K, DriveSpeed::kFast, {{0x02, 0}, {0x04, 0}, {0x03, 0}}, 150},
        // 360 rpm: 83 1/3 + 166 2/3 ms a track, which six tracks add up exactly.
        TimingCase{"FiveInchTurns", Format::k1200K, DriveSpeed::kAuthentic,
                   {{0x02, 0}, {0x02, 0}, {0x05, 0}, {0x02, 0}, {0x04, 0}, {0x02, 0}}, 1500},
        TimingCase{"FailedSeekTakesNoTime", Format::k1440K, DriveSpeed::kAuthentic, {{0x02, 90}}, 0},
        TimingCase{"Instant", Format::k1440K, DriveSpeed::kInstant, {{0x02, 79}, {0x05, 0}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Disks of other formats go through LibDsk.

// Two cylinders of a 720K disk in an extended CPC image, made by LibDsk itself.
void WriteEdsk(const std::string& path) { fixtures::WriteLibDskImage(path, "edsk", Format::k720K, 2); }

TEST_F(DisketteDrivesTest, LibDskImageIsReadWrittenAndSavedThroughLibDsk) {
  std::string path = PathOf("other.dsk");
  // Without this wrapper, a fatal failure inside the helper would end the helper only, and the
  // test would go on without an image.
  ASSERT_NO_FATAL_FAILURE(WriteEdsk(path));
  std::vector<uint8_t> created = fixtures::ReadFileBytes(path);
  InsertA(path + ",kind=3.5");
  SetDensity(false);
  pc::Registers read = Call(0x02, 9, 1, 1, 1);
  EXPECT_EQ(read.ah(), 0x00);
  EXPECT_EQ(read.al(), 9);
  EXPECT_EQ(BufferSector(8), PatternSector(1, 1, 9));
  EXPECT_NE(Call(0x02, 1, 1, 10, 1).ah(), 0x00) << "no sector 10 on the track";
  EjectA();
  // Byte for byte the file that was made, so the eject after a read did not write it again.
  EXPECT_EQ(fixtures::ReadFileBytes(path), created) << "reading changes nothing";

  InsertA(path);
  SetDensity(false);
  PutBufferSector(0, std::vector<uint8_t>(512, 0x77));
  ASSERT_EQ(Call(0x03, 1, 0, 5, 0).ah(), 0x00);
  EjectA();

  // Inserted a third time, so that the sector comes from the saved file.
  InsertA(path);
  SetDensity(false);
  ASSERT_EQ(Call(0x02, 1, 0, 5, 0).ah(), 0x00);
  EXPECT_EQ(BufferSector(0), std::vector<uint8_t>(512, 0x77));
}

// LibDsk writes its image in a private temp file; with no temp folder the save fails with
// the reason, and the disk goes beside the image as any disk LibDsk cannot write.
TEST_F(DisketteDrivesTest, LibDskImageWithNoTempFolderIsSavedBesideWithTheReason) {
  std::string path = PathOf("other.dsk");
  ASSERT_NO_FATAL_FAILURE(WriteEdsk(path));
  const std::vector<uint8_t> created = fixtures::ReadFileBytes(path);
  InsertA(path + ",kind=3.5");
  SetDensity(false);
  PutBufferSector(0, std::vector<uint8_t>(512, 0x77));
  ASSERT_EQ(Call(0x03, 1, 0, 5, 0).ah(), 0x00);
  const char* old_tmpdir = getenv("TMPDIR");
  // Copied before setenv, which may make the pointer from getenv invalid. Afterwards the pointer
  // only tells whether the variable was set at all.
  const std::string kept_tmpdir = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", PathOf("no-such-folder").c_str(), 1);
  testing::internal::CaptureStderr();
  drives_->Shutdown();
  const std::string told = testing::internal::GetCapturedStderr();
  // Put back before the checks, so that a failed one cannot leave later tests without a temp
  // folder. A variable that was not set before is removed, not left empty.
  old_tmpdir ? setenv("TMPDIR", kept_tmpdir.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_NE(told.find("\"" + path + "\": cannot make a file for LibDsk to write: no temp folder (TMPDIR)"), std::string::npos)
      << told;
  EXPECT_NE(told.find("is saved as ImageDisk to \"" + path + ".trackdup-1.imd\""), std::string::npos) << told;
  // The failed save has not touched the original image.
  EXPECT_EQ(fixtures::ReadFileBytes(path), created);
  EXPECT_EQ(fixtures::LoadDiskImage(path + ".trackdup-1.imd").Sector(0, 0, 5)->data, std::vector<uint8_t>(512, 0x77));
  EXPECT_FALSE(drives_->all_saved());
}

}  // namespace
