// The disk tools' reader: the shape it finds in each form, every sector's data and BIOS
// status as a drive gives them, and a path that holds no disk.
#include "app/disk_tools/disk_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pc/disk/disk_layouts.h"
#include "pc/disk/floppy_device_medium.h"
#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/fake_floppy.h"

namespace {

namespace fs = std::filesystem;
using app::disk_tools::DiskReader;
using app::disk_tools::DiskShape;
using fixtures::Format;
namespace status = pc::disk_status;

class DiskReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

TEST_F(DiskReaderTest, FindsTheShapeOfEachFormat) {
  struct Case {
    Format format;
    const char* name;
    DiskShape shape;
  };
  const Case cases[] = {
      {Format::k1440K, "a.img", {80, 2, 18, pc::DataRate::k500kbps}},
      {Format::k1200K, "b.imd", {80, 2, 15, pc::DataRate::k500kbps}},
      {Format::k720K, "c.img", {80, 2, 9, pc::DataRate::k300kbps}},
      {Format::k360K, "d.imd", {40, 2, 9, pc::DataRate::k300kbps}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    if (fs::path(path).extension() == ".img") fixtures::WriteRawImage(path, c.format);
    else fixtures::WriteImdImage(path, c.format);
    std::string error;
    std::optional<DiskReader> reader = DiskReader::Open(path, &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->shape().cylinders, c.shape.cylinders);
    EXPECT_EQ(reader->shape().heads, c.shape.heads);
    EXPECT_EQ(reader->shape().sectors, c.shape.sectors);
    EXPECT_EQ(reader->shape().rate == pc::DataRate::k500kbps, c.shape.rate == pc::DataRate::k500kbps);
  }
}

// A drive whose controller answers for sectors past a track's last: a DOS disk's boot
// sector tells its tracks, and the probe is taken no further.
// Without a boot sector that tells, no more than the copier's types have at the rate.
TEST_F(DiskReaderTest, ADrivesProbeOfTheTrackIsCappedByTheBootSector) {
  for (const auto& [layout, with_boot_sector] : {std::pair{pc::LayoutOfSize(1'474'560), true},
                                                {pc::LayoutOfSize(1'720'320), true},
                                                {pc::LayoutOfSize(1'474'560), false}}) {
    SCOPED_TRACE(std::string(layout->name) + (with_boot_sector ? "" : " without a boot sector"));
    fixtures::FakeFloppy drive(4, layout->geometry);
    drive.answers_past_track = true;
    if (with_boot_sector) {
      drive.disk[0x0B] = 0x00, drive.disk[0x0C] = 0x02;  // 512 bytes a sector
      drive.disk[0x18] = uint8_t(layout->geometry.sectors), drive.disk[0x19] = 0;
    }
    std::string error;
    auto medium = pc::FloppyDeviceMedium::Open(
        "/dev/fd0", [&](int flags, int* failure) { return drive.Open(flags, failure); }, &error);
    ASSERT_TRUE(medium) << error;
    DiskReader reader(std::move(medium), "1.44M floppy drive", false);
    ASSERT_TRUE(reader.FindShape(&error)) << error;
    EXPECT_EQ(reader.shape().sectors, layout->geometry.sectors);
    EXPECT_EQ(reader.shape().cylinders, 80);
  }
}

// Every track of the walk, in order, with each sector's data where the disk has it.
TEST_F(DiskReaderTest, ReadsEveryTrackWithEachSectorsStatus) {
  fixtures::FixtureOptions options;
  options.crc_errors = {{3, 1, 4}};
  options.missing = {{5, 0, 9}};
  fixtures::WriteImdImage(Path("bad.imd"), Format::k720K, options);
  std::string error;
  std::optional<DiskReader> reader = DiskReader::Open(Path("bad.imd"), &error);
  ASSERT_TRUE(reader) << error;
  int tracks = 0, last_cylinder = -1, last_head = 1;
  app::disk_tools::ForEachTrack(reader->shape(), [&](int cylinder, int head) {
    EXPECT_EQ(cylinder * 2 + head, last_cylinder * 2 + last_head + 1) << "in order";
    last_cylinder = cylinder;
    last_head = head;
    ++tracks;
    app::disk_tools::TrackRead track = reader->ReadTrack(cylinder, head);
    ASSERT_EQ(track.status.size(), 9u);
    for (int sector = 1; sector <= 9; ++sector) {
      const bool crc = cylinder == 3 && head == 1 && sector == 4, gone = cylinder == 5 && head == 0 && sector == 9;
      EXPECT_EQ(track.status[sector - 1], crc ? status::kCrcError : gone ? status::kSectorNotFound : status::kOk)
          << cylinder << "/" << head << "/" << sector;
      if (gone) continue;
      const std::vector<uint8_t> expected = fixtures::PatternSector(cylinder, head, sector);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), track.data.begin() + (sector - 1) * 512))
          << cylinder << "/" << head << "/" << sector;
    }
    EXPECT_EQ(track.all_read(), !((cylinder == 3 && head == 1) || (cylinder == 5 && head == 0)));
  });
  EXPECT_EQ(tracks, 160);
  reader->SeekAway(70);
  std::array<uint8_t, 512> data{};
  EXPECT_EQ(reader->ReadSector(3, 1, 4, data), status::kCrcError) << "a re-read after a seek away";
}

TEST_F(DiskReaderTest, AGivenShapeIsWalkedAndAPathWithNoDiskIsRefused) {
  fixtures::WriteRawImage(Path("a.img"), Format::k1440K);
  std::string error;
  const DiskShape half{40, 1, 18, pc::DataRate::k500kbps};
  std::optional<DiskReader> reader = DiskReader::Open(Path("a.img"), &error, half);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->shape(), half);
  EXPECT_FALSE(DiskReader::Open(Path("none.img"), &error));
  EXPECT_NE(error.find("none.img"), std::string::npos) << error;
  // The shape is found on the first track of the first two cylinders that has a sector.
  fixtures::WriteImdImage(Path("late.imd"), Format::k1440K, {.unformatted = {{0, 0}}});
  reader = DiskReader::Open(Path("late.imd"), &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->shape(), (DiskShape{80, 2, 18, pc::DataRate::k500kbps}));
  fixtures::WriteImdImage(Path("blank.imd"), Format::k1440K, {.unformatted = {{0, 0}, {0, 1}, {1, 0}, {1, 1}}});
  EXPECT_FALSE(DiskReader::Open(Path("blank.imd"), &error));
  EXPECT_EQ(error, "no sector 1 to 3 on cylinders 0 and 1 can be read");
  EXPECT_FALSE(DiskReader::Open(Path("a.img") + ",new", &error)) << "a disk to read is one that is there";
  EXPECT_NE(error.find("no ,new"), std::string::npos) << error;
}

// The operand is a drive's DISK: its faults are read through as a drive reads them.
TEST_F(DiskReaderTest, TheOperandsWordsHoldAsForADrive) {
  fixtures::WriteRawImage(Path("a,b.img"), Format::k1440K);
  std::ofstream(Path("f.txt")) << "0/1/2 fails 1\n";
  std::string error;
  std::optional<DiskReader> reader = DiskReader::Open(Path("a,,b.img") + ",faults=" + Path("f.txt"), &error);
  ASSERT_TRUE(reader) << error;
  std::array<uint8_t, 512> data{};
  EXPECT_EQ(reader->ReadSector(0, 1, 2, data), status::kCrcError);
  EXPECT_EQ(reader->ReadSector(0, 1, 2, data), status::kOk);
}

}  // namespace
