// `trackdup compare` on the built program: one disk in several forms is the same disk, and
// each way two disks can differ is told with its sectors, the exit status as cmp gives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/mtools_disk.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Format;
using harness::PcHarness;

// Runs the built binary through a shell on pairs of disks made in a temporary folder, and checks
// its exit status, standard output and standard error. The fixture owns the folder and gives the
// tests their paths, runs and one-byte changes, so SetUp has to come first. The tests take 0 as
// the same disk, 1 as a difference and 2 as a disk or command line that cannot be used.
const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

// The members are public because the cases' lambdas reach them through a CompareTest&, which
// protected access would not allow from a TEST_F body's derived class.
class CompareTest : public ::testing::Test {
 public:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // The braces make the line one command, so a pipeline goes to RunIn as a unit.
  e2e::ProcessResult Run(const std::string& line) { return e2e::RunIn(folder_, "{ " + line + "; }"); }
  // The raw 1.44M fixture with one byte of logical sector `sector` changed.
  void WriteChanged(const std::string& name, const std::string& from, size_t sector) {
    std::string bytes = PcHarness::ReadFile(Path(from));
    // `sector` counts from 0 and must lie in the file, as the index is not checked. An XOR with a
    // nonzero value changes the byte whatever it held. Sector 40 changes byte 20580, in the sector
    // told as 1/0/5: 40 / 36 = 1, 40 / 18 % 2 = 0, 40 % 18 + 1 = 5.
    bytes[sector * 512 + 100] ^= 0x55;
    PcHarness::WriteFile(Path(name), bytes);
  }
  std::string folder_;
};

// Each case makes its B beside a.img (the raw 1.44M fixture) and compares the two.
TEST_F(CompareTest, TellsWhetherAndWhereTwoDisksDiffer) {
  struct Case {
    std::string what;
    std::function<void(CompareTest&)> make;  // makes what the operands name
    std::string a, b;
    int exit_status;
    std::vector<std::string> lines;  // each a whole line of the output
  };
  // The inner lambda holds its options by value, since the parameter is gone by the time the case
  // runs.
  const auto imd = [](fixtures::FixtureOptions options) {
    return [options](CompareTest& t) { fixtures::WriteImdImage(t.Path("b.imd"), Format::k1440K, options); };
  };
  const auto faults = [](std::string list) {
    return [list](CompareTest& t) { PcHarness::WriteFile(t.Path("f.txt"), list); };
  };
  // Places are cylinder/head/sector with sectors from 1, and 2880 is 80 x 2 x 18. A lost track
  // counts all its 18 sectors, though just 10 are listed. A sector neither side can read is
  // reported but is no difference, so that case expects 0.
  const Case cases[] = {
      {"ImageDisk", imd({}), "a.img", "b.imd", 0,
       {"B: b.imd: ImageDisk image, 3.5-inch 1.4M (80 x 2 x 18)", "the disks are the same: 2880 sectors"}},
      {"TD from a save", [](CompareTest& t) { t.Run(kBinary + "save a.img b.td --screen none -q"); }, "b.td", "a.img", 0,
       {"A: b.td: Trackdup image file (TD), 3.5-inch 1.4M (80 x 2 x 18)", "the disks are the same: 2880 sectors"}},
      {"edsk from a copy", [](CompareTest& t) { t.Run(kBinary + "copy a.img b.dsk --format edsk --screen none -q"); },
       "a.img", "b.dsk", 0, {"B: b.dsk: edsk image (LibDsk), 3.5-inch 1.4M (80 x 2 x 18)", "the disks are the same: 2880 sectors"}},
      {"one changed byte", [](CompareTest& t) { t.WriteChanged("b.img", "a.img", 40); }, "a.img", "b.img", 1,
       {"the disks differ in 1 of 2880 sectors", "  other data: 1 sector: 1/0/5"}},
      {"another format", [](CompareTest& t) { fixtures::WriteRawImage(t.Path("b.img"), Format::k720K); }, "a.img", "b.img", 1,
       {"B: b.img: raw image, 3.5-inch 720K (80 x 2 x 9)",
        "the disks differ in format: A is 1.4M (80 x 2 x 18), B is 720K (80 x 2 x 9)"}},
      {"a missing track", imd({.unformatted = {{5, 1}}}), "a.img", "b.imd", 1,
       {"the disks differ in 18 of 2880 sectors",
        "  only on A: 18 sectors, the first 10: 5/1/1, 5/1/2, 5/1/3, 5/1/4, 5/1/5, 5/1/6, 5/1/7, 5/1/8, 5/1/9, 5/1/10"}},
      {"unreadable on B", imd({.crc_errors = {{7, 0, 3}}}), "a.img", "b.imd", 1,
       {"the disks differ in 1 of 2880 sectors", "  unreadable on B: 1 sector: 7/0/3"}},
      {"unreadable on A through faults=", faults("2/1/4 fails 100\n"), "a.img,faults=f.txt", "b.img", 1,
       {"the disks differ in 1 of 2880 sectors", "  unreadable on A: 1 sector: 2/1/4"}},
      {"unreadable on both", [&](CompareTest& t) { imd({.crc_errors = {{7, 0, 3}}})(t), faults("7/0/3 fails 100\n")(t); },
       "a.img,faults=f.txt", "b.imd", 0,
       {"the disks are the same: 2880 sectors", "  unreadable on both, no difference: 1 sector: 7/0/3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both images are made afresh before make runs: the case of another format leaves b.img at
    // 720K, and the later faults= case needs it equal to a.img again.
    fixtures::WriteRawImage(Path("a.img"), Format::k1440K);
    fixtures::WriteRawImage(Path("b.img"), Format::k1440K);
    c.make(*this);
    auto run = Run(kBinary + "compare " + e2e::ShellQuote(c.a) + " " + e2e::ShellQuote(c.b));
    EXPECT_EQ(run.exit_status, c.exit_status) << run.out << run.err;
    // The added newline lets the first line of the output match as a whole line too.
    for (const std::string& line : c.lines) EXPECT_NE(("\n" + run.out).find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// A changed byte in a file of an mtools disk names the file, in text and in JSON.
TEST_F(CompareTest, NamesTheFileADifferenceFallsIn) {
  if (!fixtures::MtoolsInstalled()) GTEST_SKIP() << "mtools is not installed";
  std::string error;
  auto disk = fixtures::MakeMtoolsDisk("1440", &error);
  ASSERT_TRUE(disk) << error;
  const long setup3 = fixtures::SectorOf(*disk, fixtures::Mark("SETUP", 3));
  ASSERT_GT(setup3, 0);
  PcHarness::WriteFile(Path("a.img"), std::string(disk->begin(), disk->end()));
  WriteChanged("b.img", "a.img", static_cast<size_t>(setup3));
  // A cylinder holds 36 sectors, 18 a head: logical sector 100 would be 2/1/11.
  const std::string place = std::to_string(setup3 / 36) + "/" + std::to_string(setup3 / 18 % 2) + "/" +
                            std::to_string(setup3 % 18 + 1);

  auto text = Run(kBinary + "compare a.img b.img");
  EXPECT_EQ(text.exit_status, 1) << text.err;
  EXPECT_NE(text.out.find("  other data: 1 sector: " + place + "\nin the file system of A:\n  GAMES/SETUP.EXE: 1 of 48 sectors\n"),
            std::string::npos)
      << text.out;
  auto json = Run(kBinary + "compare --json a.img b.img | jq -c '[.same, .sectors_differing, .other_data, .files]'");
  // This is jq's status, the last in the pipe; compare itself ends with 1 on these disks, as the
  // run above shows.
  EXPECT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(json.out, "[false,1,[[" + std::to_string(setup3 / 36) + "," + std::to_string(setup3 / 18 % 2) + "," +
                          std::to_string(setup3 % 18 + 1) +
                          "]],[{\"name\":\"GAMES/SETUP.EXE\",\"role\":\"file\",\"sectors\":48,\"sectors_differing\":1}]]\n");
}

TEST_F(CompareTest, ADiskThatCannotBeReadOrAWrongCommandLineIsAnError) {
  fixtures::WriteRawImage(Path("a.img"), Format::k1440K);
  const struct {
    std::string args, err;
  } cases[] = {
      {"a.img", "trackdup: compare: takes A B (see --help)\n"},
      {"a.img a.img a.img", "trackdup: compare: takes A B (see --help)\n"},
      {"a.img gone.img", "trackdup: compare: B: \"gone.img\" does not exist\n"},
      {"a.img --color", "trackdup: compare: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto run = Run(kBinary + "compare " + c.args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    // rfind from position 0 matches at the start alone, so the --color case checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  }
}

// A disk whose first tracks are all gone has no shape to be found: --type gives it.
TEST_F(CompareTest, ATypeGivesTheShapeOfADiskWhoseFirstTracksAreGone) {
  fixtures::WriteRawImage(Path("a.img"), Format::k1440K);
  // A line with no sector number fails the whole track, so these four leave A nothing readable on
  // cylinders 0 and 1, where the shape is looked for.
  PcHarness::WriteFile(Path("f.txt"), "0/0 fails 100 status 04h\n0/1 fails 100 status 04h\n1/0 fails 100 status 04h\n"
                                      "1/1 fails 100 status 04h\n");
  auto found = Run(kBinary + "compare a.img,faults=f.txt a.img");
  EXPECT_EQ(found.exit_status, 2);
  EXPECT_EQ(found.err, "trackdup: compare: A: no sector 1 to 3 on cylinders 0 and 1 can be read\n");
  auto given = Run(kBinary + "compare a.img,faults=f.txt a.img --type 1.4M");
  EXPECT_EQ(given.exit_status, 1) << given.err;
  // 4 tracks x 18 sectors = 72: with the shape given, the lost tracks count as differences rather
  // than ending the run.
  EXPECT_NE(given.out.find("\nthe disks differ in 72 of 2880 sectors\n"), std::string::npos) << given.out;
  auto wrong = Run(kBinary + "compare a.img a.img --type 2M");
  EXPECT_EQ(wrong.exit_status, 2);
  EXPECT_NE(wrong.err.find("expected 360K, 720K, 1.2M, 1.4M, 160K"), std::string::npos) << wrong.err;
}

// A block device is read as a floppy drive is: a loop device over an image is that image.
TEST_F(CompareTest, ADeviceAgainstAnImage) {
  if (geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
  fixtures::WriteRawImage(Path("a.img"), Format::k1440K);
  // The last sector of the disk, 79/1/18, so the device must be read to its very end for the
  // difference to be seen.
  WriteChanged("b.img", "a.img", 2879);
  auto loop = Run("losetup -f --show a.img");
  if (loop.exit_status != 0) GTEST_SKIP() << "no loop device: " << loop.err;
  const std::string device = loop.out.substr(0, loop.out.find('\n'));
  auto same = Run(kBinary + "compare " + device + " a.img");
  auto other = Run(kBinary + "compare b.img " + device);
  // Detached before the checks, with no ASSERT since the attach, so a failed comparison does not
  // leave the loop device behind.
  Run("losetup -d " + device);
  EXPECT_EQ(same.exit_status, 0) << same.out << same.err;
  EXPECT_NE(same.out.find("the disks are the same: 2880 sectors\n"), std::string::npos) << same.out;
  EXPECT_EQ(other.exit_status, 1) << other.out << other.err;
  EXPECT_NE(other.out.find("  other data: 1 sector: 79/1/18\n"), std::string::npos) << other.out;
}

}  // namespace
