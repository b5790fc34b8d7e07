// `trackdup info` on the built program: every form it reads, one disk's digest equal across
// them, a damaged ImageDisk, a TD file with its header and track map, and refusals.
#include <gtest/gtest.h>

#include <filesystem>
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

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

class InfoTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // A command line of its own, pipes and all: the redirections are the whole line's.
  e2e::ProcessResult Run(const std::string& line) { return e2e::RunIn(folder_, "{ " + line + "; }"); }
  // One member of the first image of `info --json FILE`, as jq reads it.
  std::string JsonOf(const std::string& file, const std::string& filter) {
    auto result = Run(kBinary + "info --json " + file + " | jq -r " + e2e::ShellQuote(".images[0]" + filter));
    EXPECT_EQ(result.exit_status, 0) << file << ": " << result.err;
    return result.out;
  }
  std::string folder_;
};

// One 1.44M disk in every form the program reads: the form is told, the geometry is that of
// the disk, and the digest is that of the raw image's bytes, which hold its sectors in order.
TEST_F(InfoTest, EveryFormTellsTheDiskAndOneDigest) {
  fixtures::WriteRawImage(Path("disk.img"), Format::k1440K);
  fixtures::WriteImdImage(Path("disk.imd"), Format::k1440K);
  struct Case {
    std::string file, made_by, form_name, form;
  };
  const Case cases[] = {
      {"disk.img", "", "raw", "raw image"},
      {"disk.imd", "", "imd", "ImageDisk image"},
      {"disk.td", "trackdup save disk.img disk.td --screen none", "td", "Trackdup image file (TD)"},
      {"dsk.dsk", "dsktrans -otype dsk", "dsk", "dsk image (LibDsk)"},
      {"edsk.dsk", "dsktrans -otype edsk", "edsk", "edsk image (LibDsk)"},
      {"disk.ldbs", "dsktrans -otype ldbs", "ldbs", "ldbs image (LibDsk)"},
      {"disk.cqm", "dsktrans -otype copyqm", "copyqm", "copyqm image (LibDsk)"},
      {"disk.td0", "dsktrans -otype tele", "tele", "tele image (LibDsk)"},
      {"disk.qrst", "dsktrans -otype qrst", "qrst", "qrst image (LibDsk)"},
  };
  const std::string digest = Run("sha256sum disk.img | cut -c1-64").out;
  ASSERT_EQ(digest.size(), 65u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.made_by.rfind("dsktrans", 0) == 0) {
      ASSERT_EQ(Run(c.made_by + " -itype raw -format ibm1440 disk.img " + c.file + " 2>&1").exit_status, 0);
    } else if (!c.made_by.empty()) {
      ASSERT_EQ(Run(kBinary + c.made_by.substr(std::string("trackdup ").size())).exit_status, 0);
    }
    const std::string told = JsonOf(c.file,
                                    "| [.form_name, .form, .kind, .type, .cylinders, .sides, .tracks.sectors, "
                                    ".tracks.sector_bytes, .tracks.kbps, (.differing_tracks + .unformatted_tracks + "
                                    ".bad_sectors | length), .data_bytes, .file_bytes, .sha256] | @tsv");
    EXPECT_EQ(told, c.form_name + "\t" + c.form + "\t3.5-inch\t1.4M\t80\t2\t18\t512\t500\t0\t1474560\t" +
                        std::to_string(fs::file_size(Path(c.file))) + "\t" + digest);
  }
}

// An ImageDisk of a damaged disk: each fault where it lies, as a person reads it.
TEST_F(InfoTest, DamagedImageDiskShowsEachFault) {
  fixtures::FixtureOptions damage;
  damage.unformatted = {{79, 1}};
  damage.crc_errors = {{3, 0, 7}};
  damage.missing = {{4, 1, 2}};
  damage.rate_kbps = {{{5, 0}, 250}};
  fixtures::WriteImdImage(Path("bad.imd"), Format::k1440K, damage);
  auto result = Run(kBinary + "info bad.imd");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string digest = result.out.substr(result.out.find("sha256:") + 15, 64);
  EXPECT_EQ(result.out,
            "bad.imd\n"
            "  form:          ImageDisk image\n"
            "  kind:          3.5-inch\n"
            "  type:          1.4M\n"
            "  layout:        1.44M\n"
            "  cylinders:     80\n"
            "  sides:         2\n"
            "  tracks:        18 sectors of 512 bytes, 500 kbps\n"
            "                 but 4/1: 17 sectors of 512 bytes, 500 kbps\n"
            "                 but 5/0: 18 sectors of 512 bytes, 250 kbps\n"
            "  unformatted:   79/1\n"
            "  bad sectors:   3/0 sector 7 10h CRC error\n"
            "  size:          1464832 bytes of sector data, a file of " +
                std::to_string(fs::file_size(Path("bad.imd"))) +
                " bytes\n"
                "  sha256:        " +
                digest + " (of the sector data in track order)\n\n");
  EXPECT_EQ(JsonOf("bad.imd", ".bad_sectors[0] | [.cylinder, .side, .sector, .status, .status_text] | @tsv"),
            "3\t0\t7\t10h\tCRC error\n");
  EXPECT_EQ(JsonOf("bad.imd", ".unformatted_tracks"), "[\n  {\n    \"cylinder\": 79,\n    \"side\": 1\n  }\n]\n");
  EXPECT_EQ(JsonOf("bad.imd", ".file_system"), "null\n") << "its sectors hold no FAT file system";
}

// A disk mtools made, clean and as a rescue left it with sectors of two files unread, and
// saved as TD files of both: the label, the files, and the files the bad sectors fall in.
TEST_F(InfoTest, AFatDiskTellsItsLabelFilesAndTheFilesItsBadSectorsHurt) {
  if (!fixtures::MtoolsInstalled()) GTEST_SKIP() << "mtools is not installed";
  std::string error;
  ASSERT_TRUE(fixtures::WriteSpoiledFatDisk(folder_, &error)) << error;
  ASSERT_EQ(Run(kBinary + "rescue fat.img,faults=f.txt r.imd --passes 1 -q").exit_status, 1);

  const std::string label = "  volume label:  RESCUE\n  files:         3, in the root and 2 directories\n";
  auto clean = Run(kBinary + "info fat.img");
  EXPECT_NE(clean.out.find(label + "  files hurt:    none\n"), std::string::npos) << clean.out;
  auto hurt = Run(kBinary + "info r.imd");
  EXPECT_EQ(hurt.exit_status, 0) << hurt.err;
  EXPECT_NE(hurt.out.find("  bad sectors:   "), std::string::npos) << hurt.out;
  EXPECT_NE(hurt.out.find(label + "  files hurt:    GAMES/SETUP.EXE: 2 of 48 sectors unreadable\n"
                                  "                 GAMES/DATA/LEVEL1.DAT: 1 of 6 sectors unreadable\n"),
            std::string::npos)
      << hurt.out;
  EXPECT_EQ(JsonOf("r.imd", ".file_system | [.label, .files, .directories, "
                           "(.files_hurt[] | \"\\(.name) \\(.role) \\(.unreadable)\")] | @tsv"),
            "RESCUE\t3\t2\tGAMES/SETUP.EXE file 2\tGAMES/DATA/LEVEL1.DAT file 1\n");
  EXPECT_EQ(JsonOf("fat.img", ".file_system.files_hurt | length"), "0\n");
  // A TD file: a track the copier failed to read counts as unread whole.
  ASSERT_EQ(Run(kBinary + "save fat.img fat.td --screen none -q").exit_status, 0);
  EXPECT_NE(Run(kBinary + "info fat.td").out.find(label + "  files hurt:    none\n"), std::string::npos);
  ASSERT_EQ(Run(kBinary + "save r.imd r.td --screen none -q").exit_status, 1);
  EXPECT_NE(Run(kBinary + "info r.td").out.find(label + "  files hurt:    "), std::string::npos);
  // Each sector of the tracks marked failed falls in one of the areas told, both files among them.
  const std::string counts =
      JsonOf("r.td", " | [(.file_system.files_hurt | map(.unreadable) | add), "
                     "9 * (.td.track_map | join(\"\") | [scan(\"#\")] | length)] | @tsv");
  const size_t tab = counts.find('\t');
  ASSERT_NE(tab, std::string::npos) << counts;
  EXPECT_EQ(counts.substr(0, tab) + "\n", counts.substr(tab + 1)) << "hurt sectors, sectors of failed tracks";
  EXPECT_NE(counts, "0\t0\n");
  const std::string names = JsonOf("r.td", ".file_system.files_hurt[].name");
  for (const char* name : {"GAMES/SETUP.EXE\n", "GAMES/DATA/LEVEL1.DAT\n"})
    EXPECT_NE(names.find(name), std::string::npos) << names;
}

// A TD file that save wrote from a disk with a bad track: its header, its map with the
// failed track, and the data of the tracks it holds.
TEST_F(InfoTest, TdFileShowsItsHeaderAndTrackMap) {
  fixtures::FixtureOptions damage;
  damage.crc_errors = {{2, 1, 4}};
  fixtures::WriteImdImage(Path("bad.imd"), Format::k720K, damage);
  ASSERT_EQ(Run(kBinary + "save bad.imd bad.td --screen none").exit_status, 1);
  auto result = Run(kBinary + "info bad.td");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string read = std::string(80, 'R') + "..";
  std::string side1 = read;
  side1[2] = '#';
  for (const char* line :
       {"  form:          Trackdup image file (TD)\n", "  kind:          3.5-inch\n", "  type:          720K\n",
        "  tracks:        9 sectors of 512 bytes, 250 kbps\n", "  read errors:   2/1\n", "  not copied:    none\n",
        "  size:          737280 bytes of sector data, a file of 738600 bytes\n",
        "  header:        TD, disk type 4 (720K)\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  }
  EXPECT_NE(result.out.find("  track map:     side 0 " + read + "\n                 side 1 " + side1 + "\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(JsonOf("bad.td", ".td | [.disk_type, .type, (.track_map | length), .track_map[1][0:4]] | @tsv"),
            "4\t720K\t2\tRR#R\n");
  EXPECT_EQ(JsonOf("bad.td", ".failed_tracks[0] | [.cylinder, .side] | @tsv"), "2\t1\n");
}

// Every name of valid UTF-8 comes back from the JSON exact, control characters and all, so
// a newline and the text "\x0a" stay two names; a name that is not UTF-8 shows U+FFFD for
// each stray byte and gives its bytes in path_base64.
TEST_F(InfoTest, JsonPathsComeBackExactThroughJq) {
  const std::vector<std::string> names = {
      "new\nline.img", "new\\x0aline.img", "say \"hi\".img", "tab\there.img", "disque \xc3\xa9t\xc3\xa9 \xe7\xa3\x81.img",
      "c1 \xc2\x85 del \x7f.img", "latin1 \xe9t\xe9.img",
  };
  std::string operands, wanted;
  for (const std::string& name : names) {
    fixtures::WriteRawImage(Path(name), Format::k360K);
    operands += " " + e2e::ShellQuote(name);
  }
  auto paths = Run(kBinary + "info --json" + operands + " | jq -r '.images[].path'");
  ASSERT_EQ(paths.exit_status, 0) << paths.err;
  EXPECT_EQ(paths.out, "new\nline.img\nnew\\x0aline.img\nsay \"hi\".img\ntab\there.img\n"
                       "disque \xc3\xa9t\xc3\xa9 \xe7\xa3\x81.img\nc1 \xc2\x85 del \x7f.img\n"
                       "latin1 \xef\xbf\xbdt\xef\xbf\xbd.img\n");
  // Only the name that is not UTF-8 has its bytes beside it, and they are its very bytes.
  auto bytes = Run(kBinary + "info --json" + operands + " | jq -r '.images[] | select(.path_base64) | .path_base64' | base64 -d");
  EXPECT_EQ(bytes.out, "latin1 \xe9t\xe9.img");
  // The text itself: the escapes a JSON reader of any make takes.
  auto text = Run(kBinary + "info --json " + e2e::ShellQuote(names[0]) + " " + e2e::ShellQuote(names[5]) +
                  " | grep '\"path\"'");
  EXPECT_EQ(text.out, "      \"path\": \"new\\nline.img\",\n      \"path\": \"c1 \\u0085 del \\u007f.img\",\n");
}

// What cannot be read is refused with the reason, and the other images are still told.
TEST_F(InfoTest, UnreadableImagesAreRefusedAndTheOthersStillTold) {
  const std::string fixtures = std::string(TRACKDUP_SOURCE_DIR) + "/tests/fixtures/";
  fixtures::WriteImdImage(Path("cut.imd"), Format::k720K);
  fs::resize_file(Path("cut.imd"), fs::file_size(Path("cut.imd")) - 100);
  fixtures::WriteRawImage(Path("good.img"), Format::k360K);
  // A saved 720K disk cut inside track 20/0: its map still says every track was read.
  fixtures::WriteRawImage(Path("720.img"), Format::k720K);
  ASSERT_EQ(Run(kBinary + "save 720.img cut.td --screen none").exit_status, 0);
  fs::resize_file(Path("cut.td"), 184900);
  struct Case {
    std::string file, says;
  };
  const Case cases[] = {
      {"cut.imd", "trackdup: \"cut.imd\": damaged ImageDisk file: sector data cut short\n"},
      {"missing.img", "trackdup: \"missing.img\": No such file or directory\n"},
      {"cut.td", "trackdup: \"cut.td\": the file is short: it ends at 184900 of 738600 bytes, without tracks "
                 "20/0-79/1 that its map says were read\n"},
      // Its driver refuses it, or crashes in its child process (it does in a sanitizer build).
      {fixtures + "damaged.dsk", "damaged.dsk\": LibDsk"},
      {"/dev/null", "trackdup: \"/dev/null\" is a character device, not a file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto result = Run(kBinary + "info " + e2e::ShellQuote(c.file) + " good.img");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out.rfind("good.img\n  form:          raw image\n  kind:          5.25-inch\n  type:          360K\n", 0), 0u)
        << result.out;
    auto json = Run(kBinary + "info --json " + e2e::ShellQuote(c.file) + " good.img | jq -r '.images | map(.error // .type) | .[]'");
    EXPECT_NE(json.out.find("\n360K\n"), std::string::npos) << json.out;
  }
  EXPECT_EQ(Run(kBinary + "info").exit_status, 2);
  auto help = Run(kBinary + "info --help");
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("usage: trackdup info IMAGE... [--json]\n", 0), 0u) << help.out;
}

}  // namespace
