// A job's target is whole or untouched, seen from outside: a target of another kind, the
// source itself or an output onto a disk of the job is refused before anything is written;
// a job stopped before its end leaves the target as it was; two jobs never both make one
// new file; a save never takes a file that is there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::ShellQuote;
using fixtures::Format;
using harness::PcHarness;

const std::string kBinary = ShellQuote(TRACKDUP_BINARY) + " ";

// A loop device over a file for as long as it lives; no path, and why, when the test
// cannot have one here.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& file) {
    if (geteuid() != 0) {
      why_ = "loop devices need root";
      return;
    }
    const e2e::ProcessResult made = e2e::RunIn(".", "losetup -f --show " + ShellQuote(file));
    if (made.exit_status != 0) {
      why_ = "losetup cannot make a loop device: " + made.err;
      return;
    }
    path_ = made.out.substr(0, made.out.find('\n'));
  }
  ~LoopDevice() {
    if (!path_.empty()) e2e::RunIn(".", "losetup -d " + ShellQuote(path_));
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_, why_;
};

class JobTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string Read(const std::string& name) const { return PcHarness::ReadFile(Path(name)); }
  e2e::ProcessResult Run(const std::string& args) const { return e2e::RunIn(folder_, kBinary + args); }
  // A copy of a pattern disk that differs from it in its first byte.
  void WriteOtherDisk(const std::string& name, Format format) const {
    fixtures::WriteRawImage(Path(name), format);
    std::string bytes = Read(name);
    bytes[0] = static_cast<char>(~bytes[0]);
    PcHarness::WriteFile(Path(name), bytes);
  }
  std::string folder_;
};

// An output or a target that names the source's device, through its own node or a second
// node of the same device, or the file behind it, would write over the source: each is
// refused and the source keeps its bytes. So is a loop device over a source image.
TEST_F(JobTargetTest, AnOutputOrTargetOnTheSourcesDeviceIsRefused) {
  fixtures::WriteRawImage(Path("s.bin"), Format::k1440K);
  const std::string source = Read("s.bin");
  LoopDevice loop(Path("s.bin"));
  if (loop.path().empty()) GTEST_SKIP() << loop.why();
  struct stat device {};
  ASSERT_EQ(stat(loop.path().c_str(), &device), 0);
  ASSERT_EQ(mknod(Path("node").c_str(), S_IFBLK | 0600, device.st_rdev), 0);
  const std::string s = ShellQuote(loop.path());
  const struct {
    std::string args, said;
  } cases[] = {
      {"copy " + s + " n.img --report " + s, "--report: "},
      {"copy " + s + " n.img --dump-screen " + s, "--dump-screen: "},
      {"copy " + s + " " + s, "is the source itself"},
      {"copy " + s + " node", "is the source itself"},
      {"copy " + s + " s.bin", "is the source itself"},
      {"copy s.bin " + s, "is the source itself"},
      {"copy s.bin n.img --report " + s, "--report: "},
      {"copy " + s + " n.img --report s.bin", "--report: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const e2e::ProcessResult run = Run(c.args + " -q");
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_TRUE(Read("s.bin") == source);
    EXPECT_FALSE(fs::exists(Path("n.img")));
  }
}

// The nodes of one floppy drive differ in the format their minor names (/dev/fd0 and
// /dev/fd0u1440): a copy from one to another is from the drive onto itself, refused before
// a drive is opened. Nodes of two drives are two disks (here, with no drive, not there).
TEST_F(JobTargetTest, TwoNodesOfOneFloppyDriveAreOneDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "device nodes need root";
  const struct {
    unsigned source_minor, target_minor;
    bool one_drive;
  } cases[] = {{0, 0, true}, {0, 28, true}, {1, 29, true}, {0, 1, false}, {128, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source_minor) + " and " + std::to_string(c.target_minor));
    fs::remove(Path("a"));
    fs::remove(Path("b"));
    ASSERT_EQ(mknod(Path("a").c_str(), S_IFBLK | 0600, makedev(2, c.source_minor)), 0);
    ASSERT_EQ(mknod(Path("b").c_str(), S_IFBLK | 0600, makedev(2, c.target_minor)), 0);
    // Write-protected, so that a drive that is there after all is never written.
    const e2e::ProcessResult run = Run("copy a b,ro -q");
    EXPECT_EQ(run.err.find("\"b\" is the source itself") != std::string::npos, c.one_drive) << run.err;
    EXPECT_EQ(run.exit_status, 2) << run.err;
  }
}

// A target that holds a disk of another kind would be left part old, part new: refused at
// start, even with -q, naming both kinds; one of the same kind is copied onto.
TEST_F(JobTargetTest, ATargetOfAnotherKindIsRefusedUntouched) {
  const struct {
    Format source, target;
    bool restore;
    int exit_status;
    std::string said;
  } cases[] = {
      {Format::k1440K, Format::k360K, false, 2, "\"t.img\" holds a 360K disk and the source is a 1.4M one"},
      {Format::k1440K, Format::k360K, true, 2, "\"t.img\" holds a 360K disk and the source is a 1.4M one"},
      {Format::k1440K, Format::k1200K, false, 2, "\"t.img\" holds a 1.2M disk and the source is a 1.4M one"},
      {Format::k1440K, Format::k1440K, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(fixtures::GeometryOf(c.source).sectors) + " onto " +
                 std::to_string(fixtures::GeometryOf(c.target).sectors) + (c.restore ? " by restore" : ""));
    fixtures::WriteRawImage(Path("s.img"), c.source);
    WriteOtherDisk("t.img", c.target);
    const std::string before = Read("t.img");
    fs::remove(Path("s.td"));
    if (c.restore) {
      ASSERT_EQ(Run("save s.img s.td -q").exit_status, 0);
    }
    const e2e::ProcessResult run = Run((c.restore ? "restore s.td" : "copy s.img") + std::string(" t.img -q"));
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    if (c.exit_status == 0) {
      EXPECT_TRUE(Read("t.img") == Read("s.img"));
      continue;
    }
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_TRUE(Read("t.img") == before);
  }
}

// The same on devices, which a job cannot make anew: 1.2M onto a 1.44M device, 1.44M onto
// a 1.2M one.
TEST_F(JobTargetTest, ADeviceOfAnotherKindIsRefusedUntouched) {
  for (Format target : {Format::k1440K, Format::k1200K}) {
    const Format source = target == Format::k1440K ? Format::k1200K : Format::k1440K;
    fixtures::WriteRawImage(Path("s.img"), source);
    WriteOtherDisk("t.bin", target);
    const std::string before = Read("t.bin");
    LoopDevice loop(Path("t.bin"));
    if (loop.path().empty()) GTEST_SKIP() << loop.why();
    SCOPED_TRACE(loop.path());
    const e2e::ProcessResult run = Run("copy s.img " + ShellQuote(loop.path()) + " -q");
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_NE(run.err.find("the target cannot hold the source's format as it is"), std::string::npos) << run.err;
    EXPECT_TRUE(Read("t.bin") == before);
  }
}

// A job stopped by a signal while it writes leaves an image target as it was and makes no
// new one: the target is whole or untouched. A device, which cannot be held back, is named
// with the tracks it now holds.
TEST_F(JobTargetTest, AJobStoppedWhileItWritesLeavesItsTargetAsItWas) {
  fixtures::WriteRawImage(Path("s.img"), Format::k1440K);
  WriteOtherDisk("d.bin", Format::k1440K);
  LoopDevice loop(Path("d.bin"));
  enum class Target { kExisting, kNew, kDevice };
  for (Target target : {Target::kExisting, Target::kNew, Target::kDevice}) {
    if (target == Target::kDevice && loop.path().empty()) continue;  // told below
    SCOPED_TRACE(static_cast<int>(target));
    fs::remove(Path("t.img"));
    if (target == Target::kExisting) WriteOtherDisk("t.img", Format::k1440K);
    const std::string before = target == Target::kExisting ? Read("t.img") : "";
    const std::string dst = target == Target::kDevice ? ShellQuote(loop.path()) : "t.img";
    // A file of each case's own, which no earlier case wrote "writing" to.
    const std::string err = ShellQuote(Path("err-" + std::to_string(static_cast<int>(target)) + ".txt"));
    const e2e::ProcessResult run = e2e::RunIn(
        folder_, "{ " + kBinary + "copy s.img " + dst + " --drive-speed fast --clock host --screen none 2>" + err +
                     " & job=$!; for i in $(seq 400); do grep -qs writing " + err +
                     " && break; sleep 0.05; done; kill -TERM $job; wait $job; echo \"status $?\"; cat " + err +
                     " >&2; }");
    EXPECT_NE(run.out.find("status 143\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.err.find("writing"), std::string::npos) << "stopped while it writes: " << run.err;
    const size_t at = run.err.find("ended by Terminated; ");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string told = run.err.substr(at);
    switch (target) {
      case Target::kExisting:
        EXPECT_TRUE(Read("t.img") == before);
        EXPECT_EQ(told, "ended by Terminated; \"t.img\" is left as it was\n");
        break;
      case Target::kNew:
        EXPECT_FALSE(fs::exists(Path("t.img")));
        EXPECT_EQ(told, "ended by Terminated; the new \"t.img\" is not made\n");
        break;
      case Target::kDevice:
        EXPECT_TRUE(told.starts_with("ended by Terminated; the device \"" + loop.path() + "\" now holds the "))
            << told;
        EXPECT_NE(told.find(" tracks written to it before the stop, and its own data after them\n"),
                  std::string::npos)
            << told;
        break;
    }
  }
  if (loop.path().empty()) GTEST_SKIP() << "the device target: " << loop.why();
}

// A source sector that could not be read reaches an ImageDisk target as unreadable, or with
// its CRC error: the image tells the truth of the copy.
TEST_F(JobTargetTest, SectorsTheSourceCouldNotGiveAreMarkedOnAnImageDiskTarget) {
  fixtures::WriteRawImage(Path("s.img"), Format::k1440K);
  PcHarness::WriteFile(Path("f.txt"), "3/1/5 fails 1\n");
  const e2e::ProcessResult run = Run("copy 's.img,faults=f.txt' t.imd -q");
  EXPECT_EQ(run.exit_status, 1) << run.err;
  std::string bad = "  bad sectors:   3/1 sector 5 10h CRC error";
  for (int number = 6; number <= 18; ++number)
    bad += ", 3/1 sector " + std::to_string(number) + " 02h address mark not found";
  const e2e::ProcessResult info = Run("info t.imd");
  EXPECT_NE(info.out.find(bad + "\n"), std::string::npos) << info.out;
}

// Two jobs that make one new file at once: one makes it, the other is refused or keeps its
// image beside it and says so; never both done with one of them lost.
TEST_F(JobTargetTest, TwoJobsMakingOneNewTargetNeverBothSucceed) {
  fixtures::WriteRawImage(Path("a.img"), Format::k1440K);
  WriteOtherDisk("b.img", Format::k1440K);
  for (const std::string job : {"copy", "save"}) {
    SCOPED_TRACE(job);
    for (int pair = 0; pair < 10; ++pair) {
      for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().filename().string().starts_with("t.")) fs::remove(entry.path());
      const std::string t = job == "copy" ? "t.img" : "t.td";
      const std::string line = job + " a.img " + t + " -q";
      const e2e::ProcessResult run = e2e::RunIn(
          folder_, "{ (" + kBinary + line + "; echo $? > a.txt) & " + kBinary + job + " b.img " + t +
                       " -q; echo $? > b.txt; wait; }");
      const int a = std::atoi(Read("a.txt").c_str()), b = std::atoi(Read("b.txt").c_str());
      ASSERT_TRUE((a == 0) != (b == 0)) << "pair " << pair << ": " << a << " and " << b << "\n" << run.err;
      const int other = a == 0 ? b : a;
      EXPECT_TRUE(other == 2 || other == 4) << other;
      if (other == 4) {
        EXPECT_TRUE(fs::exists(Path(t + ".trackdup-1"))) << run.err;
      }
      if (job == "copy") {
        EXPECT_TRUE(Read(t) == Read(a == 0 ? "a.img" : "b.img"));
      }
    }
  }
}

// An empty file is a file: a save refuses it, whether its source is there or not, and
// leaves it as it is, mode and all.
TEST_F(JobTargetTest, ASaveNeverTakesOrRemovesAnEmptyFile) {
  fixtures::WriteRawImage(Path("s.img"), Format::k1440K);
  for (const char* source : {"s.img", "junk.img"}) {
    SCOPED_TRACE(source);
    PcHarness::WriteFile(Path("out.td"), "");
    fs::permissions(Path("out.td"), fs::perms::owner_read | fs::perms::owner_write);
    const e2e::ProcessResult run = Run(std::string("save ") + source + " out.td -q");
    EXPECT_EQ(run.exit_status, 2) << run.err;
    ASSERT_TRUE(fs::exists(Path("out.td")));
    EXPECT_EQ(fs::file_size(Path("out.td")), 0u);
    EXPECT_EQ(fs::status(Path("out.td")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

}  // namespace
