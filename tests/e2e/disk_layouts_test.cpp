// The layouts the copier does not copy (DMF, 800K, 2.88M, the single-sided and 8-sector
// ones): the disk tools read them whole in their own geometry and name them, and a job
// that meets more sectors a track than its type copies says what it left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/disk_tools/disk_reader.h"
#include "process_helpers.h"
#include "support/disk_fixtures.h"

namespace {

namespace fs = std::filesystem;
using app::disk_tools::DiskReader;
using fixtures::Geometry;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

struct LayoutCase {
  const char* name;
  Geometry geometry;
  const char* type;  // the copier's type whose tracks these are, if any (info tells it by the tracks)
  pc::DataRate raw_rate;  // the rate a raw image of it is read at; ImageDisk keeps 500 kbps for 1 Mbps
};

const LayoutCase kLayouts[] = {
    {"160K", {40, 1, 8, 250}, "", pc::DataRate::k250kbps},
    {"180K", {40, 1, 9, 250}, "360K", pc::DataRate::k250kbps},
    {"320K", {40, 2, 8, 250}, "", pc::DataRate::k250kbps},
    {"800K", {80, 2, 10, 250}, "", pc::DataRate::k250kbps},
    {"DMF 1.68M", {80, 2, 21, 500}, "", pc::DataRate::k500kbps},
    {"1.72M", {82, 2, 21, 500}, "", pc::DataRate::k500kbps},
    {"2.88M", {80, 2, 36, 1000}, "", pc::DataRate::k1000kbps},
};

class DiskLayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  e2e::ProcessResult Run(const std::string& line) { return e2e::RunIn(folder_, "{ " + line + "; }"); }
  std::string folder_;
};

// A raw image by its size and an ImageDisk one by its tracks: the layout is named, no
// copier type is claimed but by the tracks' shape, and the digest is that of the raw file's bytes.
TEST_F(DiskLayoutsTest, InfoNamesEachLayoutAndDigestsEverySector) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    fixtures::WriteRawImage(Path("disk.img"), c.geometry);
    fixtures::WriteImdImage(Path("disk.imd"), c.geometry);
    const std::string digest = Run("sha256sum disk.img | cut -c1-64").out;
    ASSERT_EQ(digest.size(), 65u);
    const Geometry& g = c.geometry;
    for (const char* file : {"disk.img", "disk.imd"}) {
      SCOPED_TRACE(file);
      auto json = Run(kBinary + "info --json " + file +
                      " | jq -r '.images[0] | [.layout, .type, .cylinders, .sides, .tracks.sectors, .data_bytes, "
                      ".sha256] | @tsv'");
      EXPECT_EQ(json.exit_status, 0) << json.err;
      EXPECT_EQ(json.out, std::string(c.name) + "\t" + c.type + "\t" + std::to_string(g.cylinders) + "\t" +
                              std::to_string(g.heads) + "\t" + std::to_string(g.sectors) + "\t" +
                              std::to_string(g.RawBytes()) + "\t" + digest);
      auto text = Run(kBinary + "info " + file);
      EXPECT_NE(text.out.find("\n  layout:        " + std::string(c.name) + "\n"), std::string::npos) << text.out;
    }
  }
}

// The reader finds each layout's shape and reads its last track whole.
TEST_F(DiskLayoutsTest, TheReaderFindsEachLayoutsShape) {
  for (const LayoutCase& c : kLayouts) {
    for (const char* name : {"disk.img", "disk.imd"}) {
      SCOPED_TRACE(std::string(c.name) + " " + name);
      const bool raw = fs::path(name).extension() == ".img";
      if (raw) fixtures::WriteRawImage(Path(name), c.geometry);
      else fixtures::WriteImdImage(Path(name), c.geometry);
      std::string error;
      std::optional<DiskReader> reader = DiskReader::Open(Path(name), &error);
      ASSERT_TRUE(reader) << error;
      const Geometry& g = c.geometry;
      EXPECT_EQ(reader->shape().cylinders, g.cylinders);
      EXPECT_EQ(reader->shape().heads, g.heads);
      EXPECT_EQ(reader->shape().sectors, g.sectors);
      const bool one_mbps = reader->shape().rate == pc::DataRate::k1000kbps;
      EXPECT_EQ(one_mbps, raw && c.raw_rate == pc::DataRate::k1000kbps);
      EXPECT_EQ(reader->shape().rate == pc::DataRate::k500kbps, g.rate_kbps == 500 || (!raw && g.rate_kbps == 1000));
      const auto track = reader->ReadTrack(g.cylinders - 1, g.heads - 1);
      ASSERT_TRUE(track.all_read());
      const std::vector<uint8_t> last = fixtures::PatternSector(g.cylinders - 1, g.heads - 1, g.sectors);
      EXPECT_TRUE(std::equal(last.begin(), last.end(), track.data.end() - 512));
    }
  }
}

// A DMF disk is read as a 1.44M one and an 800K disk as a 720K one: the job ends with 1,
// and its message, summary and report name the sectors left out of every track.
TEST_F(DiskLayoutsTest, AJobThatLeavesSectorsOutEndsWithOne) {
  struct Case {
    Geometry geometry;
    std::string job, left_out;
    int read;
  };
  const std::string said = "A: 160 tracks hold more sectors than were read: ";
  const Case cases[] = {
      {{80, 2, 21, 500}, "copy src.img new.img", said + "3 sectors a track left out (18 read of 21)", 18},
      {{80, 2, 10, 250}, "copy src.img new.img", said + "1 sectors a track left out (9 read of 10)", 9},
      {{80, 2, 21, 500}, "save src.img new.td", said + "3 sectors a track left out (18 read of 21)", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job + " " + c.left_out);
    fs::remove(Path("new.img"));
    fs::remove(Path("new.td"));
    fixtures::WriteRawImage(Path("src.img"), c.geometry);
    auto result = Run(kBinary + c.job + " --screen none");
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("the disk is of a layout the copier does not copy: " + c.left_out), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("failed 0 tracks\n" + c.left_out + "\n"), std::string::npos) << result.out;
    fs::remove(Path("new.img"));
    fs::remove(Path("new.td"));
    auto report = Run(kBinary + c.job + " --screen none --report r.json; jq -r '.totals.tracks_with_sectors_left_out "
                      "| [length, .[0].sectors_read, .[0].track_sectors] | @tsv' r.json");
    EXPECT_EQ(report.out, "160\t" + std::to_string(c.read) + "\t" + std::to_string(c.geometry.sectors) + "\n");
  }
}

}  // namespace
