// Jobs on the built program: `copy`, `save`, `restore` and `init` as a shell loop runs them,
// judged by the files they leave, their exit status, the progress line, summary and report.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunIn;
using e2e::ShellQuote;
using fixtures::Format;
using harness::PcHarness;

const std::string kBinary = ShellQuote(TRACKDUP_BINARY) + " ";
// A settings file unlike the job's own: a job that read it would copy 360K disks from B:.
const std::string kUsersConfig =
    "B\r\nB\r\n360K\r\n360K\r\nEnable \r\nSide 1\r\nD:\\MINE.TMP\r\nC:\\MINE.DAT\r\nC:\\MINE.DAT\r\n03\r\n09\r\n";

// Each case in a fresh folder that holds the user's own TRDUP.CFG.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { fs::remove_all(folder_); }
  void Fresh() {
    if (!folder_.empty()) fs::remove_all(folder_);
    folder_ = e2e::MakeFolder();
    PcHarness::WriteFile(Path("TRDUP.CFG"), kUsersConfig);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  e2e::ProcessResult Run(const std::string& args) { return RunIn(folder_, kBinary + args + " --screen none"); }
  std::string folder_;
};

std::string LastLine(const std::string& text) {
  size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  size_t begin = text.rfind('\n', end ? end - 1 : 0);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
}

struct Step {
  std::string command;
  std::string summary;   // on standard output
  std::string progress;  // the last line on standard error
};

struct JobCase {
  const char* name;
  Format format;
  std::vector<Step> steps;  // each exits 0
  std::string result;       // the disk that ends up equal to src.img
};

TEST_F(JobTest, JobsCopyEveryFormatWholeAndLeaveTheUsersSettingsAlone) {
  const std::string none_failed = ", failed 0 tracks\n";
  const JobCase cases[] = {
      {"copy 360K", Format::k360K,
       {{"copy src.img new.img", "read 80, written 80, formatted 80, verified 0" + none_failed,
         "writing: cylinder 39, 80 of 80 tracks, 0 bad"}},
       "new.img"},
      {"copy 720K", Format::k720K,
       {{"copy src.img new.img", "read 160, written 160, formatted 160, verified 0" + none_failed,
         "writing: cylinder 79, 160 of 160 tracks, 0 bad"}},
       "new.img"},
      {"copy 1.2M", Format::k1200K,
       {{"copy --type 1.2M src.img new.img", "read 160, written 160, formatted 160, verified 0" + none_failed,
         "writing: cylinder 79, 160 of 160 tracks, 0 bad"}},
       "new.img"},
      {"copy 1.4M verified", Format::k1440K,
       {{"copy --verify src.img new.img", "read 160, written 160, formatted 160, verified 160" + none_failed,
         "writing: cylinder 79, 160 of 160 tracks, 0 bad"}},
       "new.img"},
      {"save and restore 1.2M", Format::k1200K,
       {{"save src.img Disk1.td", "read 160, written 0, formatted 0, verified 0" + none_failed,
         "reading: cylinder 79, 160 of 160 tracks, 0 bad"},
        {"restore Disk1.td back.img", "read 0, written 160, formatted 160, verified 0" + none_failed,
         "writing: cylinder 79, 160 of 160 tracks, 0 bad"}},
       "back.img"},
      {"save and restore 360K", Format::k360K,
       {{"save --type 360k src.img Disk1.td", "read 80, written 0, formatted 0, verified 0" + none_failed,
         "reading: cylinder 39, 80 of 80 tracks, 0 bad"},
        {"restore Disk1.td back.img", "read 0, written 80, formatted 80, verified 0" + none_failed,
         "writing: cylinder 39, 80 of 80 tracks, 0 bad"}},
       "back.img"},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    fixtures::WriteRawImage(Path("src.img"), c.format);
    for (const Step& step : c.steps) {
      auto result = Run(step.command);
      ASSERT_EQ(result.exit_status, 0) << step.command << "\n" << result.err;
      EXPECT_EQ(result.out, step.summary) << step.command;
      EXPECT_EQ(LastLine(result.err), step.progress) << step.command << "\n" << result.err;
    }
    EXPECT_EQ(PcHarness::ReadFile(Path(c.result)), PcHarness::ReadFile(Path("src.img")));
    EXPECT_EQ(PcHarness::ReadFile(Path("TRDUP.CFG")), kUsersConfig);
    if (c.steps.size() > 1) {
      EXPECT_TRUE(fs::exists(Path("Disk1.td"))) << "the image keeps the name it was given";
      EXPECT_FALSE(fs::exists(Path("DISK1.TD")));
    }
  }
}

}  // namespace

namespace {

// A 1.44M disk with a CRC error in sector 4 of cylinder 5 side 1 and cylinder 7 side 0 never
// formatted; the copier reads on past both.
void WriteDamagedDisk(const std::string& path) {
  fixtures::FixtureOptions damage;
  damage.crc_errors = {{5, 1, 4}};
  damage.unformatted = {{7, 0}};
  fixtures::WriteImdImage(path, Format::k1440K, damage);
}

struct FailureCase {
  const char* name;
  std::string command;
  int exit_status;
  std::string out;  // all of standard output
  std::string err;  // a part of standard error
};

TEST_F(JobTest, DamagedSourcesFailWithTheirTracksAndBadArgumentsAreRefused) {
  const std::string damaged = "failed 2 tracks\n  A: 5/1: 10h CRC error (read)\n  A: 7/0: 02h address mark not found (read)\n";
  const std::string read_all = "reading: cylinder 79, 160 of 160 tracks, 2 bad\n";
  const FailureCase cases[] = {
      {"copy of a damaged disk", "copy bad.imd new.img", 1, "read 158, written 160, formatted 160, verified 0, " + damaged,
       read_all},
      {"save of a damaged disk", "save bad.imd bad.td", 1, "read 158, written 0, formatted 0, verified 0, " + damaged,
       read_all},
      {"write-protected target", "copy src.img protected.img", 1,
       "read 160, written 0, formatted 0, verified 0, failed 1 tracks\n  B: 0/0: 03h write-protected (write)\n",
       "trackdup: the copier stopped: Write-protect error!\n"},
      {"one path", "copy src.img", 2, "", "copy takes SRC DST"},
      {"unknown type", "copy --type 2.8M src.img new.img", 2, "", "--type: expected 360K"},
      {"range of a probed disk", "copy --range 0-39 src.img new.img", 2, "", "--range needs --type"},
      {"range beyond the disk", "copy --type 360K --range 0-42 src.img new.img", 2, "", "cylinders from 0 to 41"},
      {"a drive of its own", "copy --drive-b x.img src.img new.img", 2, "", "--drive-b is not for a job"},
      {"verify of a file", "save --verify src.img new.td", 2, "", "drop --verify"},
      {"type of an image", "restore --type 1.4M old.td new.img", 2, "", "drop --type"},
      {"missing source", "copy missing.img new.img", 2, "", "trackdup: \"missing.img\" does not exist\n"},
      {"source in no folder", "restore no/such.td new.img", 2, "", "trackdup: \"no/such.td\": the folder does not exist\n"},
      {"source onto itself", "copy src.img ./src.img", 2, "", "is the source itself"},
      {"save over a file", "save src.img old.td", 2, "", "exists; save never replaces a file"},
      {"name DOS confuses", "save src.img trdup.cfg", 2, "", "which DOS cannot tell apart"},
      {"restore of no image", "restore src.img new.img", 2, "", "not an image file made by save"},
      {"report nowhere", "copy src.img new.img --report no/such/r.json", 2, "", "--report: cannot write"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    fixtures::WriteRawImage(Path("src.img"), Format::k1440K);
    WriteDamagedDisk(Path("bad.imd"));
    fixtures::WriteRawImage(Path("protected.img"), Format::k1440K);
    fs::permissions(Path("protected.img"), fs::perms::owner_read | fs::perms::group_read);
    PcHarness::WriteFile(Path("old.td"), "kept");
    const std::string protected_disk = PcHarness::ReadFile(Path("protected.img"));
    auto result = Run(c.command);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(result.out, c.out) << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(PcHarness::ReadFile(Path("old.td")), "kept");
    EXPECT_EQ(PcHarness::ReadFile(Path("protected.img")), protected_disk);
    EXPECT_EQ(PcHarness::ReadFile(Path("TRDUP.CFG")), kUsersConfig);
    if (c.exit_status == 2) {
      EXPECT_FALSE(fs::exists(Path("new.img")) || fs::exists(Path("new.td"))) << "a refused job makes nothing";
    }
  }
}

}  // namespace

namespace {

TEST_F(JobTest, InitMakesTheDefaultsOnceAndTheMissingFileHintsAtIt) {
  fs::remove(Path("TRDUP.CFG"));
  auto missing = RunIn(folder_, kBinary + "--screen none");
  EXPECT_EQ(missing.out, "Configation file (TRDUP.CFG) not found!\n");
  EXPECT_EQ(missing.err, "trackdup: run `trackdup init` to make one\n");

  auto made = RunIn(folder_, kBinary + "init");
  EXPECT_EQ(made.exit_status, 0) << made.err;
  EXPECT_EQ(PcHarness::ReadFile(Path("TRDUP.CFG")), harness::DefaultConfigFile());

  PcHarness::WriteFile(Path("TRDUP.CFG"), kUsersConfig);
  auto again = RunIn(folder_, kBinary + "init");
  EXPECT_EQ(again.exit_status, 2);
  EXPECT_NE(again.err.find("init never replaces it"), std::string::npos) << again.err;
  EXPECT_EQ(PcHarness::ReadFile(Path("TRDUP.CFG")), kUsersConfig);
}

// init's options set the settings a run at the menu starts from; the rest keep the
// copier's defaults; a bad one makes nothing.
TEST_F(JobTest, InitWritesTheSettingsItsOptionsGive) {
  struct Case {
    std::string args;
    int exit_status;
    std::string file_or_message;  // TRDUP.CFG's bytes, or what stderr says
  };
  const Case cases[] = {
      {"--target B --source-type Auto --target-type 1.4M", 0,
       "A\r\nB\r\nAuto\r\n1.4M\r\nDisable\r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n79\r\n"},
      {"--source b: --target 'C:\\DISK1.TD' --source-type=360k --target-type 360K --verify --sides 1 --range 3-41 "
       "--temp 'E:\\T.TMP'",
       0, "B\r\nF\r\n360K\r\n360K\r\nEnable \r\nSide 1\r\nE:\\T.TMP\r\nC:\\1.DAT\r\nC:\\DISK1.TD\r\n03\r\n41\r\n"},
      {"--target-type Auto", 2, "--target-type: expected 360K, 720K, 1.2M or 1.4M; got \"Auto\""},
      {"--source-type 360K --range 0-42", 2, "--range: 360K takes cylinders from 0 to 41"},
      {"--range 9-3", 2, "the first not above the last"},
      {"--temp ''", 2, "--temp: a DOS name has 1 to 255 characters"},
      {"--source 'C:\x01.TD'", 2, "--source: a DOS name is printable ASCII"},
      {"--verify=yes", 2, "--verify takes no value"},
      {"copy.img", 2, "init takes nothing more; got \"copy.img\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(Path("TRDUP.CFG"));
    auto made = RunIn(folder_, kBinary + "init " + c.args);
    EXPECT_EQ(made.exit_status, c.exit_status) << made.err;
    if (c.exit_status == 0) {
      EXPECT_EQ(PcHarness::ReadFile(Path("TRDUP.CFG")), c.file_or_message);
    } else {
      EXPECT_NE(made.err.find(c.file_or_message), std::string::npos) << made.err;
      EXPECT_FALSE(fs::exists(Path("TRDUP.CFG")));
    }
  }
  auto help = RunIn(folder_, kBinary + "init --help");
  EXPECT_EQ(help.exit_status, 0) << help.err;
  EXPECT_NE(help.out.find("usage: trackdup init [--source A|B|FILE]"), std::string::npos) << help.out;
  EXPECT_FALSE(fs::exists(Path("TRDUP.CFG"))) << "help makes nothing";

  // --replace writes over the file the copier would read, whatever the case of its name.
  PcHarness::WriteFile(Path("trdup.cfg"), kUsersConfig);
  auto replaced = RunIn(folder_, kBinary + "init --replace");
  EXPECT_EQ(replaced.exit_status, 0) << replaced.err;
  EXPECT_EQ(PcHarness::ReadFile(Path("trdup.cfg")), harness::DefaultConfigFile());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "no second file";
}

// The report's failed tracks and the requests behind one, as jq reads them; a name with a
// quote and a control byte comes back from jq as it is.
TEST_F(JobTest, ReportNamesEveryFailedTrackAndItsRequests) {
  const std::string source = "bad \"one\"\x01.imd";
  WriteDamagedDisk(Path(source));
  auto saved = Run("save " + ShellQuote(source) + " bad.td --report report.json");
  EXPECT_EQ(saved.exit_status, 1) << saved.err;
  EXPECT_EQ(saved.out, "") << "the report takes the summary's place";
  auto failed = RunIn(folder_, "jq -r '.drives[0].disks[0].path, .job.exit_status, (.totals.failed_tracks[] | \"\\(.drive) \\(.cylinder)/\\(.side) "
                               "\\(.operation) \\(.status)\"), (.drives[0].disks[0].tracks[] | select(.cylinder == 5 and "
                               ".side == 1) | .requests[] | select(.sectors > 1) | \"\\(.sectors_done) \\(.first_failing_sector)\")' "
                               "report.json");
  ASSERT_EQ(failed.exit_status, 0) << failed.err;
  EXPECT_EQ(failed.out, "bad \"one\"\x01.imd\n1\nA: 5/1 read 10h\nA: 7/0 read 02h\n3 4\n");
}

}  // namespace

namespace {

// A run at the menu writes the same report: the PC, not the job, keeps the requests.
TEST_F(JobTest, InteractiveRunsReportTheirRequestsToo) {
  WriteDamagedDisk(Path("bad.imd"));
  PcHarness::WriteFile(
      Path("TRDUP.CFG"),
      harness::StartSettings{.target_drive = 'B', .source_type = "1.4M", .target_type = "1.4M"}.ConfigFile());
  PcHarness::WriteFile(Path("keys.txt"), harness::Answer("Start copy") + harness::Answer("Insert the source disk") +
                                             harness::Answer("Insert the target disk") +
                                             "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
  auto run = RunIn(folder_, kBinary + "--screen none --drive-a bad.imd --drive-b new.img,new --script keys.txt "
                                      "--report run.json");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  auto failed = RunIn(folder_, "jq -r '(.drives[] | .drive + \" \" + .disks[0].path), "
                               "(.totals.failed_tracks[] | \"\\(.drive) \\(.cylinder)/\\(.side) \\(.status)\")' run.json");
  ASSERT_EQ(failed.exit_status, 0) << failed.err;
  EXPECT_EQ(failed.out, "A: bad.imd\nB: new.img\nA: 5/1 10h\nA: 7/0 02h\n");
}

}  // namespace

namespace {

// Leaving clears the screen; a job's dumps show the copy as the last question found it: its
// colours too, the menu bar a cyan band with Copy highlighted in it.
TEST_F(JobTest, ScreenDumpShowsTheFinishedCopy) {
  fixtures::WriteRawImage(Path("src.img"), Format::k360K);
  auto saved = Run("save src.img disk.td --dump-screen screen.txt --dump-colours colours.txt");
  ASSERT_EQ(saved.exit_status, 0) << saved.err;
  const std::string screen = PcHarness::ReadFile(Path("screen.txt"));
  const std::string cells = harness::TrackMapCells(screen);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 'W'), 80) << screen;
  EXPECT_EQ(cells.find_first_not_of("W \n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press <Esc> to DOS , <Enter> to menu."), std::string::npos) << screen;
  const std::string colours = PcHarness::ReadFile(Path("colours.txt"));
  const size_t menu_bar = 2 * 80 * 3;  // row 3: a row is 80 cells of two digits and a blank or line break
  ASSERT_GT(colours.size(), menu_bar + 9 * 3) << colours;
  EXPECT_EQ(colours.substr(menu_bar, 9 * 3), "30 30 30 30 30 30 30 30 3F ") << colours;
}

// A dump file that fills its disk fails the job, as a report that cannot be written does.
TEST_F(JobTest, ADumpFileThatCannotBeWrittenFailsTheJob) {
  fixtures::WriteRawImage(Path("src.img"), Format::k360K);
  for (const std::string option : {"--dump-screen", "--dump-colours"}) {
    auto saved = Run("save src.img " + option.substr(2) + ".td " + option + " /dev/full");
    EXPECT_EQ(saved.exit_status, 2) << option << ": " << saved.err;
    EXPECT_NE(saved.err.find(option + ": cannot write \"/dev/full\""), std::string::npos) << saved.err;
  }
}

}  // namespace

namespace {

// The job's own settings reach the copier: one side of ten cylinders, verified as formatted.
TEST_F(JobTest, RangeSidesAndVerifyReachTheCopier) {
  fixtures::WriteRawImage(Path("src.img"), Format::k1440K);
  auto copied = Run("copy --type 1.4M --range 10-19 --sides 1 --verify src.img part.imd");
  ASSERT_EQ(copied.exit_status, 0) << copied.err;
  EXPECT_EQ(copied.out, "read 10, written 10, formatted 10, verified 10, failed 0 tracks\n");
  EXPECT_EQ(LastLine(copied.err), "writing: cylinder 19, 10 of 10 tracks, 0 bad");
  fixtures::LoadedDisk part = fixtures::LoadDiskImage(Path("part.imd"));
  EXPECT_EQ(part.tracks.size(), 10u) << "only the tracks of the range and side are formatted";
  for (int cylinder = 10; cylinder <= 19; ++cylinder) {
    for (int sector = 1; sector <= 18; ++sector) {
      const fixtures::LoadedSector* copy = part.Sector(cylinder, 1, sector);
      ASSERT_NE(copy, nullptr) << cylinder << "/1 sector " << sector;
      EXPECT_EQ(copy->data, fixtures::PatternSector(cylinder, 1, sector)) << cylinder << "/1 sector " << sector;
    }
  }
}

// A source rewritten on the host in the middle of a copy: the copy stops with an error at
// the first track of the new file, and no target is made of tracks of two disks. The job is
// held (SIGSTOP) once its progress line shows tracks read, so the rewrite falls between two
// of them whatever the machine's pace.
TEST_F(JobTest, SourceRewrittenMidCopyStopsTheCopyWithAnError) {
  fixtures::WriteRawImage(Path("src.img"), Format::k1440K);
  // An old file: it is read from a track at a time, as a user's images are.
  fs::last_write_time(Path("src.img"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  const std::string target(1474560, '\xE5');
  PcHarness::WriteFile(Path("t.img"), target);
  e2e::ProcessResult result;
  std::thread job([&] {
    result = RunIn(folder_, "sh -c " + ShellQuote("echo $$ >pid; exec " + kBinary +
                                                  "copy --drive-speed fast --clock host src.img t.img --screen none 2>job.err"));
  });
  bool rewritten = false;
  for (int poll = 0; poll < 3000 && !rewritten; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (PcHarness::ReadFile(Path("job.err")).find("reading: cylinder 9, 20 of 160") == std::string::npos) continue;
    const pid_t pid = std::stoi(PcHarness::ReadFile(Path("pid")));
    kill(pid, SIGSTOP);
    std::fstream(Path("src.img"), std::ios::binary | std::ios::in | std::ios::out) << std::string(1474560, 'h');
    kill(pid, SIGCONT);
    rewritten = true;
  }
  job.join();
  ASSERT_TRUE(rewritten) << PcHarness::ReadFile(Path("job.err"));
  const std::string err = PcHarness::ReadFile(Path("job.err"));
  EXPECT_EQ(result.exit_status, 1) << err;
  EXPECT_NE(err.find("trackdup: A: \"src.img\" was changed on the host while it was read"), std::string::npos) << err;
  EXPECT_NE(err.find("trackdup: the copier stopped: Disk not ready!"), std::string::npos) << err;
  EXPECT_TRUE(PcHarness::ReadFile(Path("t.img")) == target) << "no track of either disk is written";
  EXPECT_TRUE(PcHarness::ReadFile(Path("src.img")) == std::string(1474560, 'h')) << "the host's file is left as it is";
}

// A save of a damaged disk records its bad tracks in the file's track map; a restore of that
// file writes them as they were read, says which they are, and fails.
TEST_F(JobTest, RestoreOfAnImageWithBadTracksNamesThemAndFails) {
  fixtures::FixtureOptions damage;
  damage.crc_errors = {{5, 1, 3}, {40, 0, 7}, {70, 1, 1}};
  fixtures::WriteImdImage(Path("bad.imd"), Format::k1440K, damage);
  auto saved = Run("save bad.imd bad.td");
  ASSERT_EQ(saved.exit_status, 1) << saved.err;
  auto restored = Run("restore bad.td back.img --report r.json");
  EXPECT_EQ(restored.exit_status, 1) << restored.err;
  EXPECT_NE(restored.err.find("trackdup: the image file's track map records 3 tracks as bad when the disk was saved, "
                              "written as they were read: 5/1, 40/0, 70/1\n"),
            std::string::npos)
      << restored.err;
  const std::string report = PcHarness::ReadFile(Path("r.json"));
  EXPECT_NE(report.find("\"tracks_bad_in_image\": [[5, 1], [40, 0], [70, 1]]"), std::string::npos) << report;
  // The disk holds the file's records as they are, the bad tracks too: the sectors of each
  // 9230-byte record after the 200-byte header.
  const std::string td = PcHarness::ReadFile(Path("bad.td"));
  std::string sectors;
  for (size_t at = 200; at + 9230 <= td.size(); at += 9230) sectors += td.substr(at, 9216);
  EXPECT_EQ(sectors.size(), 1474560u);
  EXPECT_TRUE(PcHarness::ReadFile(Path("back.img")) == sectors);

  fixtures::WriteImdImage(Path("good.imd"), Format::k1440K);
  ASSERT_EQ(Run("save good.imd good.td").exit_status, 0);
  auto clean = Run("restore good.td good.img");
  EXPECT_EQ(clean.exit_status, 0) << clean.err;
  EXPECT_EQ(clean.err.find("track map"), std::string::npos) << clean.err;
}

// A 1.2M disk's tracks written onto a 1.44M disk would fill 15 of each track's 18 sectors:
// no image reader takes that for the 1.2M disk, so the job refuses the target at start and
// leaves it as it is.
TEST_F(JobTest, TargetOfAnotherFormatThanTheDataIsRefusedUntouched) {
  fixtures::WriteRawImage(Path("src.img"), Format::k1200K);
  ASSERT_EQ(Run("save src.img src.td").exit_status, 0);
  for (const char* command : {"copy src.img t.img", "restore src.td t.img"}) {
    SCOPED_TRACE(command);
    const std::string blank(1474560, '\xE5');
    PcHarness::WriteFile(Path("t.img"), blank);
    auto result = Run(command);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_EQ(result.err, "trackdup: \"t.img\" holds a 1.4M disk and the source is a 1.2M one: the target cannot "
                          "hold the source's format as it is (a DST that does not exist is made in the source's kind)\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(PcHarness::ReadFile(Path("t.img")) == blank);
  }
}

}  // namespace
