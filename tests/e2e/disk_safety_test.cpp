// The PC's drives keep a user's disks safe, seen from outside: the built program on real
// image files, its exit status, what it says, and the bytes left on the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process_helpers.h"
#include "tmux_session.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"
#include "system/disk_test_helpers.h"

namespace {

using disk_test::AllFormats;
using disk_test::FormatFacts;
using fixtures::Format;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY);

// The README's copy job: A: to B: (or B: to A:), the type found on the source.
std::string CopyConfig(char source, char target) {
  return harness::StartSettings{.source_drive = source, .target_drive = target, .source_type = "Auto",
                                .target_type = "1.4M"}
      .ConfigFile();
}
const std::string kCopyThenLeave =
    "expect \"Start copy\"\nkey enter\nexpect \"Insert the source disk and press a key\"\nkey enter\n"
    "expect \"Insert the target disk and press a key\"\nkey enter\nexpect \"Start copy\"\nkey esc\n"
    "expect \"Press <Esc> to DOS\"\nkey esc\n";

class DiskSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const { harness::PcHarness::WriteFile(Path(name), bytes); }
  std::string Read(const std::string& name) const { return harness::PcHarness::ReadFile(Path(name)); }
  e2e::ProcessResult Run(const std::string& args) const {
    return e2e::RunIn(folder_, kBinary + " --screen none " + args);
  }
  // Everything in the folder but the files the test made itself.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string folder_;
};

TEST_F(DiskSafetyTest, DisksThatAreNotThereOrNotDisksAreRefusedBeforeAnythingStarts) {
  fixtures::WriteRawImage(Path("target.img"), Format::k1440K);
  const std::string target = Read("target.img");
  std::filesystem::create_directory(Path("folder"));
  Write("odd.img", std::string(1000, '\0'));
  struct Case {
    std::string drive_a, says;
  };
  const std::string damaged = std::string(TRACKDUP_SOURCE_DIR) + "/tests/fixtures/damaged.cqm";
  // Each refusal names the option that gave the disk, once.
  const Case cases[] = {
      {"orignal.img",
       "trackdup: --drive-a: \"orignal.img\" does not exist (for a new blank disk there, give \"orignal.img,new\")"},
      {"a,,b.img", "trackdup: --drive-a: \"a,b.img\" does not exist (for a new blank disk there, give \"a,,b.img,new\")"},
      {"target.img,new", "trackdup: --drive-a: \"target.img\" already exists"},
      {"/dev/null", "trackdup: --drive-a: \"/dev/null\": not a diskette image"},
      {"folder", "trackdup: --drive-a: \"folder\": not a diskette image"},
      {"odd.img",
       "trackdup: --drive-a: \"odd.img\": not a diskette image: it begins with no image form's signature, and its 1000 "
       "bytes are no raw image's size, 163840 (160K), 184320 (180K), 327680 (320K), 368640 (360K), 737280 (720K), "
       "819200 (800K), 1228800 (1.2M), 1474560 (1.44M), 1720320 (1.68M), 1763328 (1.72M) or 2949120 bytes (2.88M)\n"},
      {"target.img", "trackdup: --drive-b: \"target.img\" is in use"},
      {damaged, "trackdup: --drive-a: \"" + damaged + "\": LibDsk failed on it"},
      {"target.img,nwe", "trackdup: --drive-a: unknown disk option \"nwe\""},
  };
  std::filesystem::create_directory(Path("tmp"));
  for (const Case& c : cases) {
    Write("TRDUP.CFG", CopyConfig('A', 'B'));
    Write("keys.txt", kCopyThenLeave);
    auto result = e2e::RunIn(folder_, "TMPDIR=tmp " + kBinary + " --screen none --script keys.txt --drive-a " +
                                          e2e::ShellQuote(c.drive_a) + " --drive-b target.img");
    EXPECT_EQ(result.exit_status, 2) << c.drive_a;
    EXPECT_EQ(result.err.rfind(c.says, 0), 0u) << c.drive_a << ": " << result.err;
    EXPECT_EQ(result.err.find("--drive-", result.err.find("--drive-") + 1), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << "nothing started for " << c.drive_a;
    EXPECT_TRUE(Read("target.img") == target) << c.drive_a;
  }
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"TRDUP.CFG", "folder", "keys.txt", "odd.img", "target.img", "tmp"}));
  EXPECT_TRUE(std::filesystem::is_empty(Path("tmp"))) << "the private D: folder is removed";
}

TEST_F(DiskSafetyTest, NewTargetIsADiskOfTheSourcesKind) {
  struct Case {
    Format format;
    std::string target;
    char source_drive;
  };
  const Case cases[] = {
      {Format::k1200K, "new.img", 'A'}, {Format::k360K, "new.img", 'A'},  {Format::k1200K, "new.imd", 'A'},
      {Format::k360K, "new.imd", 'A'},  {Format::k1200K, "new.img", 'B'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " from " + std::to_string(fixtures::GeometryOf(c.format).RawBytes()) + " bytes in " +
                 c.source_drive + ":");
    std::filesystem::remove(Path(c.target));
    fixtures::WriteRawImage(Path("source.img"), c.format);
    Write("TRDUP.CFG", CopyConfig(c.source_drive, c.source_drive == 'A' ? 'B' : 'A'));
    Write("keys.txt", kCopyThenLeave);
    std::string source = "source.img", target = c.target + ",new";
    std::string& a = c.source_drive == 'A' ? source : target;
    std::string& b = c.source_drive == 'A' ? target : source;
    auto result = Run("--script keys.txt --drive-a " + a + " --drive-b " + b);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    if (c.target.ends_with(".img")) {
      EXPECT_TRUE(Read(c.target) == Read("source.img")) << Read(c.target).size() << " bytes";
    } else {
      const FormatFacts& facts = *std::find_if(AllFormats().begin(), AllFormats().end(),
                                               [&](const FormatFacts& f) { return f.format == c.format; });
      disk_test::ExpectPatternDisk(Path(c.target), facts);
      fixtures::LoadedDisk disk = fixtures::LoadDiskImage(Path(c.target));
      EXPECT_EQ(disk.tracks.size(), 2u * (facts.end_track + 1));
      for (const auto& [where, track] : disk.tracks)
        EXPECT_EQ(track.sectors.size(), static_cast<size_t>(facts.sectors)) << where.cylinder << "/" << where.head;
    }
  }
}

// A restore at the menu onto a new disk alone in the PC: nothing tells it the kind, so it
// is 3.5-inch and a 1.2M image's 15 sectors fill 18-sector tracks. The copier's exit
// status is its own, so the run says what the disk has become.
TEST_F(DiskSafetyTest, DataWrittenOntoADiskOfAnotherFormatIsToldAtTheEndOfAMenuRun) {
  struct Case {
    Format format;
    std::string kind, told;  // nothing told for a disk of its data's format
  };
  const Case cases[] = {
      {Format::k1200K, "",
       "trackdup: B: holds a disk of another format than the data written to it: 160 tracks hold more sectors than "
       "were written (18 against 15); a new disk alone in the PC is 3.5-inch unless it is given kind=5.25\n"},
      {Format::k1200K, ",kind=5.25", ""},
      {Format::k1440K, "", ""},
  };
  for (const Case& c : cases) {
    const size_t bytes = fixtures::GeometryOf(c.format).RawBytes();
    SCOPED_TRACE(std::to_string(bytes) + " bytes" + c.kind);
    std::filesystem::remove(Path("new.img"));
    std::filesystem::remove(Path("FLOPPY.TD"));
    fixtures::WriteRawImage(Path("source.img"), c.format);
    ASSERT_EQ(e2e::RunIn(folder_, kBinary + " save source.img FLOPPY.TD").exit_status, 0);
    const std::string type = c.format == Format::k1200K ? "1.2M" : "1.4M";
    Write("TRDUP.CFG", harness::StartSettings{.source_drive = 'F', .target_drive = 'B', .source_type = type,
                                              .target_type = type, .source_file = "C:\\FLOPPY.TD"}
                           .ConfigFile());
    Write("keys.txt", "expect \"Start copy\"\nkey enter\nexpect \"Insert the target disk and press a key\"\n"
                      "key enter\nexpect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
    auto result = Run("--script keys.txt --drive-b new.img,new" + c.kind);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, c.told);
    EXPECT_EQ(Read("new.img") == Read("source.img"), c.told.empty()) << Read("new.img").size() << " bytes";
  }
}

// The README's copy through one drive: both disks lined up in A:, F11 at the target prompt.
// The copy lands on the new disk, of the source's kind, and the source is left as it was.
TEST_F(DiskSafetyTest, OneDriveCopyGoesOntoTheNextDiskInLineInEveryFormat) {
  struct Case {
    Format format;
    std::string source, target;
  };
  const Case cases[] = {
      {Format::k360K, "original.img", "copy.img"},  {Format::k720K, "original.img", "copy.img"},
      {Format::k1200K, "original.img", "copy.img"}, {Format::k1440K, "original.img", "copy.img"},
      {Format::k1200K, "original.imd", "copy.imd"},
  };
  const fixtures::FixtureOptions damaged = {.crc_errors = {{5, 1, 3}, {40, 0, 7}, {70, 1, 1}}};
  std::string keys = kCopyThenLeave;
  const std::string target_prompt = "expect \"Insert the target disk and press a key\"\n";
  keys.replace(keys.find(target_prompt) + target_prompt.size(), 0, "key f11\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " of " + std::to_string(fixtures::GeometryOf(c.format).RawBytes()) + " bytes");
    std::filesystem::remove(Path(c.target));
    if (c.source.ends_with(".img"))
      fixtures::WriteRawImage(Path(c.source), c.format);
    else
      fixtures::WriteImdImage(Path(c.source), c.format, damaged);
    const std::string original = Read(c.source);
    Write("TRDUP.CFG", CopyConfig('A', 'A'));
    Write("keys.txt", keys);
    auto result = Run("--script keys.txt --drive-a " + c.source + " --drive-a " + c.target + ",new");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(Read(c.source) == original) << "the source is left as it was";
    if (c.target.ends_with(".img")) {
      EXPECT_TRUE(Read(c.target) == original) << Read(c.target).size() << " bytes";
      continue;
    }
    // The sectors of the source's bad tracks come across as they were read; every other one is the pattern.
    const fixtures::LoadedDisk copy = fixtures::LoadDiskImage(Path(c.target));
    const fixtures::Geometry geometry = fixtures::GeometryOf(c.format);
    EXPECT_EQ(copy.tracks.size(), static_cast<size_t>(geometry.cylinders * 2));
    for (const auto& [where, track] : copy.tracks) {
      EXPECT_EQ(track.sectors.size(), static_cast<size_t>(geometry.sectors)) << where.cylinder << "/" << where.head;
      bool bad_track = std::any_of(damaged.crc_errors.begin(), damaged.crc_errors.end(), [&](const fixtures::SectorRef& s) {
        return s.cylinder == where.cylinder && s.head == where.head;
      });
      if (bad_track) continue;
      for (const auto& [number, sector] : track.sectors)
        EXPECT_EQ(sector.data, fixtures::PatternSector(where.cylinder, where.head, number));
    }
  }
}

// A disk whose save could not be made (its folder takes no new file, or its name leaves no
// room for the temporary file's) is refused before anything runs, at the menu and in a job,
// rather than after a whole copy; write-protected, it is only read and no save is needed.
TEST_F(DiskSafetyTest, DiskThatCouldNotBeSavedIsRefusedAtStart) {
  // The longest names there are, with no room left for ".saving-XXXXXX".
  const std::string long_name = std::string(246, 'n') + ".img", long_new = std::string(246, 'm') + ".img";
  fixtures::WriteRawImage(Path("source.img"), Format::k1440K);
  fixtures::WriteRawImage(Path(long_name), Format::k1440K);
  std::filesystem::create_directory(Path("locked"));
  fixtures::WriteRawImage(Path("locked/t.img"), Format::k1440K);
  std::filesystem::permissions(Path("locked"), std::filesystem::perms(0555));
  const bool root = geteuid() == 0;  // root writes into any folder
  const std::string menu = "--script keys.txt --drive-a source.img --drive-b ";
  struct Case {
    std::string args, says, why;
    bool applies;
  };
  const Case cases[] = {
      {menu + long_new + ",new", "trackdup: --drive-b: \"" + long_new + "\" could not be made: ", "File name too long", true},
      {menu + long_name, "trackdup: --drive-b: \"" + long_name + "\" could not be saved: ", "File name too long", true},
      {"copy source.img " + long_new, "trackdup: \"" + long_new + "\" could not be made: ", "File name too long", true},
      {"copy source.img " + long_name, "trackdup: \"" + long_name + "\" could not be saved: ", "File name too long", true},
      {"copy source.img locked/t.img", "trackdup: \"locked/t.img\" could not be saved: ", "Permission denied", !root},
      {"copy source.img locked/new.img", "trackdup: \"locked/new.img\" could not be made: ", "Permission denied", !root},
  };
  Write("TRDUP.CFG", CopyConfig('A', 'B'));
  Write("keys.txt", kCopyThenLeave);
  const std::string long_disk = Read(long_name), locked_disk = Read("locked/t.img");
  for (const Case& c : cases) {
    if (!c.applies) continue;
    SCOPED_TRACE(c.args);
    auto result = e2e::RunIn(folder_, kBinary + " " + c.args + " --screen none");
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_EQ(result.err.rfind(c.says + "cannot make a temporary file beside ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.why), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << "nothing started";
  }
  EXPECT_TRUE(Read(long_name) == long_disk);
  EXPECT_TRUE(Read("locked/t.img") == locked_disk);
  std::filesystem::permissions(Path("locked"), std::filesystem::perms(0755));
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"TRDUP.CFG", "keys.txt", "locked", long_name, "source.img"}));
  std::vector<std::string> locked;
  for (const auto& entry : std::filesystem::directory_iterator(Path("locked"))) locked.push_back(entry.path().filename());
  EXPECT_EQ(locked, std::vector<std::string>{"t.img"});
  // Write-protected, the same disk is only read, and copies.
  auto only_read = Run("--script keys.txt --drive-a " + long_name + ",ro --drive-b copy.img,new");
  EXPECT_EQ(only_read.exit_status, 0) << only_read.err;
  EXPECT_TRUE(Read("copy.img") == long_disk);
}

// A host folder without room: the old image stays as it was, nothing is left beside it, and
// the exit status says the copy is not saved.
TEST_F(DiskSafetyTest, SaveThatDoesNotFitLeavesTheOldImageAndSaysWhy) {
  for (bool new_target : {false, true}) {
    SCOPED_TRACE(new_target ? "new target" : "existing target");
    std::filesystem::remove(Path("target.img"));
    fixtures::WriteRawImage(Path("source.img"), Format::k1440K);
    if (!new_target) Write("target.img", std::string(1474560, '\xE5'));
    const std::string before = Read("target.img");
    Write("TRDUP.CFG", CopyConfig('A', 'B'));
    Write("keys.txt", kCopyThenLeave);
    // 512-byte blocks: room for TRDUP.CFG, not for a disk.
    auto result = e2e::RunIn(folder_, "ulimit -f 200 && " + kBinary + " --screen none --script keys.txt" +
                                          " --drive-a source.img --drive-b target.img" + (new_target ? ",new" : ""));
    EXPECT_EQ(result.exit_status, 4) << result.err;
    EXPECT_NE(result.err.find("B: \"target.img\" could not be saved: cannot write"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_TRUE(Read("target.img") == before);
    EXPECT_EQ(std::filesystem::exists(Path("target.img")), !new_target);
    std::vector<std::string> expected = {"TRDUP.CFG", "keys.txt", "source.img"};
    if (!new_target) expected.push_back("target.img");
    EXPECT_EQ(FolderNames(), expected);
  }
}

// A save that failed (the file's size limit) and succeeds at a later wait, once the limit is
// raised, leaves the disk saved: the run ends with 0, not 4, and says it was saved after all.
TEST_F(DiskSafetyTest, SaveThatFailsThenSucceedsLeavesTheDiskSaved) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  fixtures::WriteRawImage(Path("source.img"), Format::k1440K);
  Write("TRDUP.CFG", CopyConfig('A', 'B'));
  // 512-byte blocks: room for TRDUP.CFG, not for a disk; the soft limit alone, so it can be raised.
  const std::string program =
      "ulimit -S -f 200; echo $$ >pid; exec " + kBinary + " --drive-a source.img --drive-b copy.img,new";
  e2e::TmuxSession session("cd " + e2e::ShellQuote(folder_) + " && sh -c " + e2e::ShellQuote(program) +
                           "; echo \"exit status $?\"; sleep 60");
  ASSERT_TRUE(session.started());
  for (const char* prompt :
       {"Start copy", "Insert the source disk and press a key", "Insert the target disk and press a key"}) {
    ASSERT_TRUE(session.WaitFor(prompt)) << session.Capture();
    session.SendKeys("Enter");
  }
  ASSERT_TRUE(session.WaitFor("(NOT SAVED)")) << session.Capture();
  const pid_t pid = std::stoi(Read("pid"));
  rlimit room {};
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &room), 0);
  room.rlim_cur = room.rlim_max;
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &room, nullptr), 0);
  session.SendKeys("Right");  // the next wait for a key saves again
  for (int tenth = 0; tenth < 200 && session.Capture().find("(NOT SAVED)") != std::string::npos; ++tenth)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(session.Capture().find("(NOT SAVED)"), std::string::npos) << session.Capture();
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("Press <Esc> to DOS")) << session.Capture();
  session.SendKeys("Escape");
  EXPECT_TRUE(session.WaitFor("exit status 0")) << session.Capture();
  EXPECT_NE(session.Capture().find("\"copy.img\" is saved now, at a later try"), std::string::npos) << session.Capture();
  EXPECT_TRUE(Read("copy.img") == Read("source.img"));
}

// One writer per image: the other drive, or another process holding the image's lock (as
// this program and emulators take it), keeps a second writer out.
TEST_F(DiskSafetyTest, ImageInUseForWritingIsRefused) {
  fixtures::WriteRawImage(Path("source.img"), Format::k1440K);
  Write("target.img", std::string(1474560, '\xE5'));
  const std::string before = Read("target.img");
  Write("TRDUP.CFG", CopyConfig('A', 'B'));
  Write("keys.txt", kCopyThenLeave);
  auto both_drives = Run("--script keys.txt --drive-a target.img --drive-b target.img");
  EXPECT_EQ(both_drives.exit_status, 2);
  EXPECT_NE(both_drives.err.find("\"target.img\" is in use"), std::string::npos) << both_drives.err;

  int holder = open(Path("target.img").c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  auto second = Run("--script keys.txt --drive-a source.img --drive-b target.img");
  EXPECT_EQ(second.exit_status, 2);
  EXPECT_NE(second.err.find("\"target.img\" is in use"), std::string::npos) << second.err;
  Write("leave.txt", "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
  auto reader = Run("--script leave.txt --drive-a target.img,ro");
  EXPECT_EQ(reader.exit_status, 0) << "a write-protected disk needs no lock: " << reader.err;
  close(holder);
  EXPECT_TRUE(Read("target.img") == before);
}

// A symlinked image is saved into the file the link points to; the link stays a link.
TEST_F(DiskSafetyTest, SymlinkedImageIsSavedThroughItsLink) {
  fixtures::WriteRawImage(Path("source.img"), Format::k720K);
  std::filesystem::create_directory(Path("store"));
  Write("store/disk.img", std::string(737280, '\xE5'));
  std::filesystem::create_symlink("store/disk.img", Path("link.img"));
  Write("TRDUP.CFG", CopyConfig('A', 'B'));
  Write("keys.txt", kCopyThenLeave);
  auto result = Run("--script keys.txt --drive-a source.img --drive-b link.img");
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.img")));
  EXPECT_TRUE(Read("store/disk.img") == Read("source.img"));
  std::vector<std::string> store;
  for (const auto& entry : std::filesystem::directory_iterator(Path("store"))) store.push_back(entry.path().filename());
  EXPECT_EQ(store, std::vector<std::string>{"disk.img"}) << "nothing left beside the file";
}

// A copy onto an existing raw image of another format reformats it, as a real drive would:
// the target ends up the source's size and bytes.
TEST_F(DiskSafetyTest, CopyOntoARawImageOfAnotherFormatReformatsIt) {
  const std::pair<Format, Format> cases[] = {{Format::k1440K, Format::k720K}, {Format::k720K, Format::k1440K}};
  for (const auto& [source, target] : cases) {
    SCOPED_TRACE(std::to_string(fixtures::GeometryOf(source).RawBytes()) + " onto " +
                 std::to_string(fixtures::GeometryOf(target).RawBytes()));
    fixtures::WriteRawImage(Path("source.img"), source);
    Write("target.img", std::string(fixtures::GeometryOf(target).RawBytes(), '\xE5'));
    Write("TRDUP.CFG", CopyConfig('A', 'B'));
    Write("keys.txt", kCopyThenLeave);
    auto result = Run("--script keys.txt --drive-a source.img --drive-b target.img");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string copy = Read("target.img");
    EXPECT_TRUE(copy == Read("source.img")) << copy.size() << " bytes";
  }
}

// A LibDsk image is only read while it is a source (LibDsk's driver works on a copy of its
// own, which it may rewrite), and a changed one is saved in place, as any image is.
TEST_F(DiskSafetyTest, LibDskImageIsNeverWrittenAsASourceAndIsSavedInPlaceAsATarget) {
  struct Case {
    std::string source;
    std::filesystem::perms mode;
  };
  const Case cases[] = {{"src.ldbs", std::filesystem::perms(0444)}, {"src.ldbs,ro", std::filesystem::perms(0644)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    for (const char* name : {"src.ldbs", "t.ldbs"}) std::filesystem::remove(Path(name));
    fixtures::WriteLibDskImage(Path("src.ldbs"), "ldbs", Format::k720K);
    fixtures::WriteLibDskImage(Path("t.ldbs"), "ldbs", Format::k720K, -1, true);
    std::filesystem::permissions(Path("src.ldbs"), c.mode);
    struct stat before {};
    ASSERT_EQ(stat(Path("src.ldbs").c_str(), &before), 0);
    const std::string source = Read("src.ldbs");
    Write("TRDUP.CFG", CopyConfig('A', 'B'));
    Write("keys.txt", kCopyThenLeave);
    auto result = Run("--script keys.txt --drive-a " + c.source + " --drive-b t.ldbs");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    struct stat after {};
    ASSERT_EQ(stat(Path("src.ldbs").c_str(), &after), 0);
    EXPECT_TRUE(Read("src.ldbs") == source);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"TRDUP.CFG", "keys.txt", "src.ldbs", "t.ldbs"}));
    const FormatFacts& facts = *std::find_if(AllFormats().begin(), AllFormats().end(),
                                             [](const FormatFacts& f) { return f.format == Format::k720K; });
    disk_test::ExpectPatternDisk(fixtures::LoadLibDskImage(Path("t.ldbs"), "ldbs", Format::k720K), "t.ldbs", facts);
  }
}

// A file goes to the one LibDsk driver its signature names, and in a child process: damaged
// images that crash a driver are refused with the reason, and the PC never starts on them.
// The reason is true: a file that is there is never "No such file or directory".
TEST_F(DiskSafetyTest, DamagedLibDskImagesAreRefusedWithTheReason) {
  const std::string fixtures = std::string(TRACKDUP_SOURCE_DIR) + "/tests/fixtures/";
  Write("garbage.cqm", std::string("CQ\x14") + std::string(600, '\x7F'));
  Write("signature.ldbs", std::string("LBS\x01", 4));
  Write("header.dsk", "EXTENDED CPC DSK File\r\nDisk-Info\r\n");
  struct Case {
    std::string file, says;
  };
  const Case cases[] = {
      {fixtures + "damaged.cqm", "damaged.cqm\": LibDsk failed on it"},
      // LibDsk itself rejects it, or (with the sanitizers' memory layout) crashes on it.
      {fixtures + "damaged.dsk", "damaged.dsk\": "},
      {"garbage.cqm", "\"garbage.cqm\": "},
      {"signature.ldbs",
       "\"signature.ldbs\": LibDsk's ldbs driver cannot read it: the driver could not read from the file what it needs"},
      {"header.dsk", "\"header.dsk\": LibDsk's edsk driver cannot read it: "},
  };
  Write("TRDUP.CFG", CopyConfig('A', 'B'));
  Write("keys.txt", kCopyThenLeave);
  for (const Case& c : cases) {
    // Write-protected: the fixtures in the source tree are never locked (other tests open
    // them at the same time) and never written.
    auto result = Run("--script keys.txt --drive-a " + e2e::ShellQuote(c.file + ",ro") + " --drive-b copy.img,new");
    EXPECT_EQ(result.exit_status, 2) << c.file;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("LibDsk"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("No such file"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.out, "") << "nothing started for " << c.file;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("copy.img")));
}

}  // namespace
