// The form a new disk is made in: named with --format (a job) or ,format= (a DISK), else
// by an extension that names one form; each written form read back by another reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Format;
using harness::PcHarness;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

class NewDiskFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = e2e::MakeFolder();
    fixtures::WriteRawImage(Path("src.img"), Format::k1440K);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  e2e::ProcessResult Run(const std::string& line) { return e2e::RunIn(folder_, "{ " + line + "; }"); }
  std::string folder_;
};

// Each form a new disk can be made in, by name and by extension: the job says which, and
// LibDsk's own dsktrans (or, for a raw image, the bytes themselves) gives the source back.
TEST_F(NewDiskFormTest, EachWritableFormIsMadeAndReadBackByAnotherReader) {
  struct Case {
    std::string options, file, form_name, described;
  };
  const Case cases[] = {
      {"--format raw", "new.bin", "raw", "raw image"},
      {"", "new.vfd", "raw", "raw image"},
      {"", "new.flp", "raw", "raw image"},
      {"--format imd", "new.img", "imd", "ImageDisk image"},
      {"--format edsk", "new.dsk", "edsk", "edsk image (LibDsk)"},
      {"--format dsk", "new.dsk", "dsk", "dsk image (LibDsk)"},
      {"--format=ldbs", "new.ldbs", "ldbs", "ldbs image (LibDsk)"},
      {"", "new.cqm", "copyqm", "copyqm image (LibDsk)"},
      {"", "new.td0", "tele", "tele image (LibDsk)"},
      {"--format qrst", "new.qrst", "qrst", "qrst image (LibDsk)"},
  };
  const std::string source = PcHarness::ReadFile(Path("src.img"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.file);
    fs::remove(Path(c.file));
    fs::remove(Path("back.img"));
    auto copied = Run(kBinary + "copy src.img " + c.file + " " + c.options + " --screen none");
    ASSERT_EQ(copied.exit_status, 0) << copied.err;
    EXPECT_EQ(copied.err.rfind("trackdup: \"" + c.file + "\" is a new disk, made as " + c.described + "\n", 0), 0u)
        << copied.err;
    if (c.form_name == "raw") {
      EXPECT_TRUE(PcHarness::ReadFile(Path(c.file)) == source);
    } else {
      ASSERT_EQ(Run("dsktrans -itype " + c.form_name + " -otype raw -format ibm1440 " + c.file + " back.img >/dev/null 2>&1").exit_status, 0);
      EXPECT_TRUE(PcHarness::ReadFile(Path("back.img")) == source);
    }
    EXPECT_EQ(Run(kBinary + "info --json " + c.file + " | jq -r '.images[0].form_name'").out, c.form_name + "\n");
  }
  // The same through a drive: the DISK text names the form.
  auto run = Run("printf 'A\\r\\nB\\r\\nAuto\\r\\n1.4M\\r\\nDisable\\r\\nDouble\\r\\nD:\\\\T.TMP\\r\\nC:\\\\1.DAT\\r\\nC:\\\\1.DAT\\r\\n00\\r\\n79\\r\\n' "
                 "> TRDUP.CFG && printf 'key enter\\nexpect \"Insert the source\"\\nkey enter\\nexpect \"Insert the target\"\\n"
                 "key enter\\nexpect \"Start copy\"\\nkey esc\\nexpect \"Press <Esc> to DOS\"\\nkey esc\\n' > keys.txt && " +
                 kBinary + "--screen none --script keys.txt --drive-a src.img,ro --drive-b drive.dsk,new,format=edsk");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(Run("dsktrans -itype edsk -otype raw -format ibm1440 drive.dsk back2.img >/dev/null 2>&1").exit_status, 0);
  EXPECT_TRUE(PcHarness::ReadFile(Path("back2.img")) == source);
}

// A name that could be more than one form, or a form no new disk is made in, is refused with
// the forms there are, before anything is written.
TEST_F(NewDiskFormTest, AmbiguousOrUnwritableFormsAreRefusedWithTheFormsThereAre) {
  const std::string forms = "a new disk is made in imd, raw, edsk, dsk, ldbs, copyqm, tele or qrst";
  fixtures::WriteRawImage(Path("old.img"), Format::k720K);
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"copy src.img new.dsk",
       "trackdup: \"new.dsk\": .dsk is the extension of more than one form (edsk, dsk, apridisk); " + forms +
           " (--format FORM)\n"},
      {"copy src.img new.img --format apridisk",
       "trackdup: \"new.img\": no new disk can be made in apridisk; " + forms + " (--format FORM)\n"},
      {"copy src.img new.img --format vhd", "trackdup: \"new.img\": no form is named vhd; " + forms + " (--format FORM)\n"},
      {"copy src.img old.img --format imd", "trackdup: --format: \"old.img\" exists, and keeps the form it has\n"},
      {"save src.img new.td --format imd", "trackdup: save: the image file has a form of its own; drop --format\n"},
      {"--screen none --drive-b new.dsk,new",
       "trackdup: --drive-b: \"new.dsk\": .dsk is the extension of more than one form (edsk, dsk, apridisk); " + forms +
           " (,format=NAME)\n"},
      {"--screen none --drive-b old.img,format=raw", "trackdup: --drive-b: format= is the form of a new disk: give it with new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto result = Run(kBinary + c.args + " --screen none");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, c.says);
    EXPECT_FALSE(fs::exists(Path("new.dsk")) || fs::exists(Path("new.img")) || fs::exists(Path("new.td")));
  }
}

// A job's SRC and DST are DISKs as a drive takes them: the options after the path count, a
// doubled comma is one in the name, and what means nothing to a job is refused.
TEST_F(NewDiskFormTest, JobPathsAreReadAsDisks) {
  fixtures::WriteRawImage(Path("s12.img"), Format::k1200K);
  fs::copy_file(Path("src.img"), Path("s,c.img"));
  struct Case {
    std::string args;
    int status;
    std::string made, form_and_kind, says;  // as info tells the new file
  };
  const Case cases[] = {
      {"copy src.img 'b.img,format=imd'", 0, "b.img", "ImageDisk image\n  kind:          3.5-inch\n", ""},
      {"copy src.img 'd,,e.img'", 0, "d,e.img", "raw image\n  kind:          3.5-inch\n", ""},
      {"copy 's,,c.img' f.img", 0, "f.img", "raw image\n  kind:          3.5-inch\n", ""},
      {"copy s12.img 'k.imd,kind=3.5'", 1, "k.imd", "ImageDisk image\n  kind:          3.5-inch\n",
       "the target is a disk of another format"},
      {"copy src.img 'x.img,new'", 2, "", "", "trackdup: DST: a job makes a DST that does not exist as a new disk itself; drop ,new\n"},
      {"save src.img 't.td,ro'", 2, "", "", "trackdup: DST: \"t.td\" is an image file, not a disk: it takes no ,ro, ,kind=, ,format= or ,faults=\n"},
      {"copy 'src.img,format=imd' y.img", 2, "", "", "trackdup: SRC: format= is the form of a new DST\n"},
      {"copy src.img 'z.img,format=imd' --format raw", 2, "", "", "trackdup: DST: format=imd and --format raw disagree\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto result = Run(kBinary + c.args + " -q --screen none");
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"s,c.img", "s12.img", "src.img"};
    if (!c.made.empty()) expected.push_back(c.made);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "no file takes the options' text in its name";
    if (c.made.empty()) continue;
    EXPECT_NE(Run(kBinary + "info " + e2e::ShellQuote(c.made)).out.find("  form:          " + c.form_and_kind),
              std::string::npos);
    fs::remove(Path(c.made));
  }
}

}  // namespace
