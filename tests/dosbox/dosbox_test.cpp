// TRACKDUP.EXE on DOS in DOSBox, headless: copies between BIOS drives 0 and 1, a save to
// an image file on C: (named in the Target dialog) and its restore, with EMS and without,
// keys from TRDKEYS and the final screen from TRDSCREEN.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "e2e/process_helpers.h"
#include "support/copier.h"
#include "support/pc_harness.h"

namespace {

using e2e::ShellQuote;
using harness::PcHarness;

constexpr int kDiskBytes = 1474560;

std::string ConfigFile(char source, char target, const std::string& image_file) {
  return harness::StartSettings{.source_drive = source, .target_drive = target, .source_type = "1.4M",
                                .target_type = "1.4M", .temp_path = "C:\\TRACKDUP.TMP", .source_file = image_file,
                                .target_file = image_file}
      .ConfigFile();
}

// From the menu, through a Ctrl-Break that the program's guard swallows, to the Target
// dialog, where File and a typed name make C:\FLOPPY.TD the target; back on Copy.
const std::string kTypedTargetFile =
    "expect \"Start copy\"\r\nkey ctrl-break\r\nkey right\r\nkey right\r\nexpect \"Select target driver\"\r\n"
    "key enter\r\nexpect \"Select target drive :\"\r\nkey left\r\nkey enter\r\n"
    "expect \"Enter the filename : \"\r\ntype \"C:\\FLOPPY.TD\"\r\nkey enter\r\n"
    "expect \"Select target driver\"\r\nkey left\r\nkey left\r\n";

// The keys of one copy from the menu: Enter on Copy, a key at each disk prompt, and the
// menu again at the end (where the script runs out and the screen is written).
std::string CopyKeys(bool source_prompt, bool target_prompt) {
  std::string keys = "expect \"Start copy\"\r\nkey enter\r\n";
  if (source_prompt) keys += "expect \"Insert the source disk and press a key\"\r\nkey enter\r\n";
  if (target_prompt) keys += "expect \"Insert the target disk and press a key\"\r\nkey enter\r\n";
  return keys + "expect \"Start copy\"\r\n";
}

int Seconds(const std::smatch& m, int index) { return std::stoi(m[index]) * 60 + std::stoi(m[index + 1]); }

struct DosRun {
  const char* name;
  char source, target;  // in TRDUP.CFG
  bool types_target_file;  // the target becomes C:\FLOPPY.TD in the dialog
  bool ems;
  const char* result;  // the file that the run writes, in the run's folder
  bool equals_hosted_image;  // else it equals the source disk
  int loadfix_kb = 0;  // conventional memory taken before the program starts
};
void PrintTo(const DosRun& run, std::ostream* out) { *out << run.name; }

class DosboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = e2e::MakeFolder();
    std::filesystem::create_directory(folder_ + "/c");
    std::filesystem::create_directory(folder_ + "/home");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs TRACKDUP.EXE in DOSBox on a.img (drive 0) and b.img (drive 1) with C: on the
  // run's folder c/, and gives the screen it wrote at the end; `runs` are the lines of the
  // batch file that runs it, `machine` the adapter DOSBox shows.
  std::string RunDosbox(bool ems, const std::string& keys,
                        const std::vector<std::string>& runs = {"set TRDSCREEN=C:\\SCREEN.TXT", "TRACKDUP.EXE"},
                        const std::string& machine = "svga_s3") {
    PcHarness::WriteFile(folder_ + "/c/KEYS.TXT", keys);
    std::filesystem::copy_file(TRACKDUP_DOS_PROGRAM, folder_ + "/c/TRACKDUP.EXE");
    PcHarness::WriteFile(folder_ + "/dosbox.conf", "[sdl]\noutput=surface\n[dosbox]\nmachine=" + machine +
                                                       "\n[cpu]\ncore=dynamic\ncycles=max\n[mixer]\nnosound=true\n[dos]\nems=" +
                                                       (ems ? "true" : "false") + "\n");
    // DOSBox takes only so many -c commands: the runs go in a batch file.
    std::string batch = "@echo off\r\nset TRDKEYS=C:\\KEYS.TXT\r\n";
    for (const std::string& line : runs) batch += line + "\r\n";
    PcHarness::WriteFile(folder_ + "/c/RUN.BAT", batch + "exit\r\n");
    std::string command = "HOME=" + ShellQuote(folder_ + "/home") +
                          " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 " + ShellQuote(DOSBOX_PROGRAM) +
                          " -conf dosbox.conf";
    for (const std::string& line : {"mount c " + folder_ + "/c", "imgmount 0 " + folder_ + "/a.img -t floppy -fs none",
                                    "imgmount 1 " + folder_ + "/b.img -t floppy -fs none", std::string("c:"),
                                    std::string("RUN.BAT")})
      command += " -c " + ShellQuote(line);
    auto result = e2e::RunIn(folder_, command);
    EXPECT_EQ(result.exit_status, 0) << "DOSBox ended by the time-out or a fault";
    return Screen("SCREEN.TXT");
  }
  std::string Screen(const std::string& name) const {
    std::string screen = PcHarness::ReadFile(folder_ + "/c/" + name);
    screen.erase(std::remove(screen.begin(), screen.end(), '\r'), screen.end());
    return screen;
  }

  std::string folder_;
};

class DosboxWithDisk : public DosboxTest {
 protected:
  // One FAT disk full of data, and the image file that the hosted build saves it to.
  static void SetUpTestSuite() {
    suite_ = e2e::MakeFolder();
    std::string data;
    uint32_t state = 12345;
    for (int i = 0; i < 1400000; ++i) {
      state = state * 1103515245u + 12345u;
      data += static_cast<char>(state >> 24);
    }
    PcHarness::WriteFile(suite_ + "/DATA.BIN", data);
    auto made = e2e::RunIn(suite_, "mformat -i disk.img -C -f 1440 -v DOSTEST :: && MTOOLS_SKIP_CHECK=1 mcopy -i disk.img DATA.BIN ::");
    ASSERT_EQ(made.exit_status, 0) << made.err;
    PcHarness::WriteFile(suite_ + "/TRDUP.CFG", ConfigFile('A', 'A', "C:\\1.DAT"));
    PcHarness::WriteFile(suite_ + "/keys.txt", kTypedTargetFile + CopyKeys(true, false));
    auto hosted = e2e::RunIn(suite_, ShellQuote(TRACKDUP_BINARY) + " --screen none --drive-a disk.img --script keys.txt");
    ASSERT_TRUE(PcHarness::Exists(suite_ + "/FLOPPY.TD")) << hosted.err;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(suite_); }

  static std::string suite_;
};
std::string DosboxWithDisk::suite_;

class DosboxRun : public DosboxWithDisk, public ::testing::WithParamInterface<DosRun> {};

TEST_P(DosboxRun, WritesTheDiskOrFileAndEndsAtTheMenuWithTheMapAndTimers) {
  const DosRun& run = GetParam();
  std::filesystem::copy_file(suite_ + "/disk.img", folder_ + "/a.img");
  PcHarness::WriteFile(folder_ + "/b.img", std::string(kDiskBytes, '\xF6'));  // a formatted blank disk
  if (run.source == 'F') std::filesystem::copy_file(suite_ + "/FLOPPY.TD", folder_ + "/c/FLOPPY.TD");
  PcHarness::WriteFile(folder_ + "/c/TRDUP.CFG",
                       ConfigFile(run.source, run.target, run.types_target_file ? "C:\\1.DAT" : "C:\\FLOPPY.TD"));
  // Files of the user's with the names a file written beside the target once had.
  for (const char* beside : {"/c/FLOPPY.$$$", "/c/1.$$$", "/c/TRDUP.$$$"}) PcHarness::WriteFile(folder_ + beside, "notes");

  const bool to_file = run.target == 'F' || run.types_target_file;
  const std::string taken = run.loadfix_kb == 0 ? "" : "loadfix -" + std::to_string(run.loadfix_kb);
  const std::string screen = RunDosbox(run.ems, (run.types_target_file ? kTypedTargetFile : "") +
                                                    CopyKeys(run.source != 'F', !to_file),
                                       {taken, "set TRDSCREEN=C:\\SCREEN.TXT", "TRACKDUP.EXE"});
  ASSERT_NE(screen.find("Start copy"), std::string::npos) << "the run did not end at the menu:\n" << screen;

  const std::string expected = PcHarness::ReadFile(run.equals_hosted_image ? suite_ + "/FLOPPY.TD" : suite_ + "/disk.img");
  const std::string written = PcHarness::ReadFile(folder_ + "/" + run.result);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << run.result << " differs from what it should hold";
  EXPECT_FALSE(PcHarness::Exists(folder_ + "/c/TRACKDUP.TMP")) << "the temp file is deleted after the copy";
  for (const char* beside : {"/c/FLOPPY.$$$", "/c/1.$$$", "/c/TRDUP.$$$"})
    EXPECT_EQ(PcHarness::ReadFile(folder_ + beside), "notes") << beside << " is the user's";

  const std::string cells = harness::TrackMapCells(screen);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 'W'), 160) << screen;
  EXPECT_EQ(cells.find_first_not_of("W "), std::string::npos) << screen;
  std::smatch timers;
  ASSERT_TRUE(std::regex_search(screen, timers,
                                std::regex("Read time  : (\\d\\d):(\\d\\d)[\\s\\S]*write time : (\\d\\d):(\\d\\d)[\\s\\S]*"
                                           "Total time : (\\d\\d):(\\d\\d)")))
      << screen;
  EXPECT_GE(Seconds(timers, 5), std::max(Seconds(timers, 1), Seconds(timers, 3))) << screen;
  const bool all_conventional = screen.find("/640K") != std::string::npos;
  EXPECT_EQ(all_conventional, !run.ems) << "the option table counts EMS only when DOSBox offers it:\n" << screen;
  if (run.loadfix_kb != 0) {
    EXPECT_NE(screen.find("Free memory : 0/640K"), std::string::npos) << screen;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, DosboxRun,
                         ::testing::Values(DosRun{"CopyAToBWithEms", 'A', 'B', false, true, "b.img", false},
                                           DosRun{"CopyAToBWithTheTempFileOnC", 'A', 'B', false, false, "b.img", false},
                                           DosRun{"SaveAToAnImageFileNamedInTheDialog", 'A', 'A', true, true,
                                                  "c/FLOPPY.TD", true},
                                           DosRun{"RestoreTheImageFileToB", 'F', 'B', false, true, "b.img", false},
                                           // About 20 KB left for the heap: the two transfer buffers and the temp file.
                                           DosRun{"CopyAToBInTheLeastMemory", 'A', 'B', false, false, "b.img", false, 495}),
                         [](const ::testing::TestParamInfo<DosRun>& info) { return std::string(info.param.name); });

// A program that a script ends holds EMS no more: the same session's next run finds as many
// pages free as the first did.
TEST_F(DosboxTest, ARunEndedByItsScriptGivesItsEmsPagesBack) {
  for (const char* disk : {"/a.img", "/b.img"}) PcHarness::WriteFile(folder_ + disk, std::string(kDiskBytes, '\xF6'));
  PcHarness::WriteFile(folder_ + "/c/TRDUP.CFG", ConfigFile('A', 'B', "C:\\1.DAT"));
  const std::string second = RunDosbox(true, "expect \"Start copy\"\r\n",
                                       {"set TRDSCREEN=C:\\FIRST.TXT", "TRACKDUP.EXE", "set TRDSCREEN=C:\\SCREEN.TXT",
                                        "TRACKDUP.EXE"});
  const std::string first = Screen("FIRST.TXT");
  const std::regex memory("Free memory : \\d+/(\\d+)K");
  std::smatch first_total, second_total;
  ASSERT_TRUE(std::regex_search(first, first_total, memory)) << first;
  ASSERT_TRUE(std::regex_search(second, second_total, memory)) << second;
  EXPECT_GT(std::stoi(first_total[1]), 640) << "DOSBox offers EMS:\n" << first;
  EXPECT_EQ(second_total[1], first_total[1]) << second;
}

// A machine that the program cannot run on: it says why before it changes anything, and
// ends with exit status 2.
struct Refusal {
  const char* name;
  const char* machine;
  const char* before;  // a DOS command line first, or ""
  const char* message;
};
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class DosboxRefusal : public DosboxTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DosboxRefusal, SaysWhyAndEndsWithStatus2) {
  const Refusal& refusal = GetParam();
  for (const char* disk : {"/a.img", "/b.img"}) PcHarness::WriteFile(folder_ + disk, std::string(kDiskBytes, '\xF6'));
  PcHarness::WriteFile(folder_ + "/c/TRDUP.CFG", ConfigFile('A', 'B', "C:\\1.DAT"));
  RunDosbox(false, "expect \"Start copy\"\r\n",
            {refusal.before, "TRACKDUP.EXE > C:\\OUT.TXT",
             "if errorlevel 2 if not errorlevel 3 echo exit status 2 >> C:\\OUT.TXT"},
            refusal.machine);
  const std::string out = Screen("OUT.TXT");
  EXPECT_NE(out.find(refusal.message), std::string::npos) << out;
  EXPECT_NE(out.find("exit status 2"), std::string::npos) << out;
  EXPECT_EQ(out.find("TRDKEYS"), std::string::npos) << "the program never got as far as its screen:\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DosboxRefusal,
    ::testing::Values(Refusal{"DosBefore31", "svga_s3", "ver set 3 0", "TRACKDUP: needs DOS 3.1 or later"},
                      Refusal{"MonochromeAdapter", "hercules", "",
                              "TRACKDUP: needs a colour text screen (CGA, EGA or VGA)"},
                      Refusal{"TooLittleMemoryForTheTwoTransferBuffers", "svga_s3", "loadfix -500",
                              "TRACKDUP: needs at least 18464 bytes of free conventional memory; "}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A run that its script ends leaves the screen as the program's own end does: cleared, in
// the normal colours, the cursor at the top. A second run without a TRDUP.CFG prints its
// line there, and its screen is written at its end.
TEST_F(DosboxTest, ARunEndedByItsScriptLeavesAClearedScreen) {
  for (const char* disk : {"/a.img", "/b.img"}) PcHarness::WriteFile(folder_ + disk, std::string(kDiskBytes, '\xF6'));
  PcHarness::WriteFile(folder_ + "/c/TRDUP.CFG", ConfigFile('A', 'B', "C:\\1.DAT"));
  std::filesystem::create_directory(folder_ + "/c/EMPTY");
  const std::string after = RunDosbox(true, "expect \"Start copy\"\r\n",
                                      {"set TRDSCREEN=C:\\FIRST.TXT", "TRACKDUP.EXE", "cd EMPTY",
                                       "set TRDSCREEN=C:\\SCREEN.TXT", "..\\TRACKDUP.EXE"});
  ASSERT_NE(Screen("FIRST.TXT").find("Start copy"), std::string::npos) << Screen("FIRST.TXT");
  EXPECT_EQ(after, "Configation file (TRDUP.CFG) not found!\n" + std::string(24, '\n')) << after;
}

// The video mode and cursor found at start are there again after the program, however it
// ended: here a 40-column mode with a cursor of its own, which the program changes to
// 80 x 25 with its cursor hidden.
struct Ending {
  const char* name;
  const char* keys;
};
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
class DosboxEnding : public DosboxTest, public ::testing::WithParamInterface<Ending> {};

// The video mode, the cursor and the word the copier writes at 0000:020Dh, before and after.
TEST_P(DosboxEnding, LeavesTheVideoModeCursorAndLowMemoryWordAsItFoundThem) {
  for (const char* disk : {"/a.img", "/b.img"}) PcHarness::WriteFile(folder_ + disk, std::string(kDiskBytes, '\xF6'));
  PcHarness::WriteFile(folder_ + "/c/TRDUP.CFG", ConfigFile('A', 'B', "C:\\1.DAT"));
  std::filesystem::copy_file(VIDEO_PROGRAM, folder_ + "/c/VIDEO.COM");
  const std::string screen =
      RunDosbox(true, GetParam().keys,
                {"VIDEO.COM set", "VIDEO.COM > C:\\BEFORE.TXT", "set TRDSCREEN=C:\\SCREEN.TXT", "TRACKDUP.EXE",
                 "VIDEO.COM > C:\\AFTER.TXT"});
  ASSERT_FALSE(screen.empty()) << "the program ran to its end and wrote its screen";
  EXPECT_EQ(Screen("BEFORE.TXT"), "01 0305 4D2E\n");
  EXPECT_EQ(Screen("AFTER.TXT"), "01 0305 4D2E\n");
}

INSTANTIATE_TEST_SUITE_P(Ends, DosboxEnding,
                         ::testing::Values(Ending{"KeysRunOutAtTheMenu", "expect \"Start copy\"\r\n"},
                                           Ending{"EscEscToDos", "expect \"Start copy\"\r\nkey esc\r\nkey esc\r\n"}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// The entry's processor check on the FLAGS words each processor gives back: an 8086 keeps
// bits 12-15 set, a 286 in real mode keeps bits 12-14 clear, a 386 takes what POPF puts
// there (in virtual-8086 mode under a memory manager, IOPL may stay and NT still moves).
// On DOSBox's own processor the check passes; the last pair, a 286's, is refused as the
// program would be: its message and exit status 2.
TEST_F(DosboxTest, TheProcessorCheckTellsAPre386FromTheFlagsItReads) {
  for (const char* disk : {"/a.img", "/b.img"}) PcHarness::WriteFile(folder_ + disk, std::string(kDiskBytes, '\xF6'));
  std::filesystem::copy_file(PCHECK_PROGRAM, folder_ + "/c/PCHECK.COM");
  struct Flags {
    const char* pair;
    char before_386;
  } const cases[] = {{"F002:F002", 'Y'},  // 8086/8088
                     {"F246:F246", 'Y'},  // 8086 with other flags set
                     {"0002:0002", 'Y'},  // 286
                     {"0202:0202", 'Y'},  // 286, interrupts on
                     {"0002:7002", 'N'},  // 386
                     {"3002:7002", 'N'},  // 386 in V86 mode, IOPL 3 kept
                     {"0002:4002", 'N'},  // 386 where only NT moves
                     {"0002:0002", 'Y'}};  // a 286 again, for the refusal
  std::string pairs, expected;
  for (const Flags& f : cases) {
    pairs += std::string(" ") + f.pair;
    expected += f.before_386;
  }
  RunDosbox(false, "", {"PCHECK.COM" + pairs + " > C:\\OUT.TXT",
                        "if errorlevel 2 if not errorlevel 3 echo exit status 2 >> C:\\OUT.TXT"});
  EXPECT_EQ(Screen("OUT.TXT"), expected + " 386\nTRACKDUP needs a 386 processor or later.\nexit status 2\n");
}

// DOSBox's INT 13h is no real BIOS: its verify always succeeds and a read past a track's
// last sector gives the next track's, so "Auto" takes a 720K disk for a 1.4M one and saves
// 160 tracks of 18 sectors, where the hosted PC's BIOS finds 720K. Should DOSBox change,
// this shows it (and the README's advice to set the source type in DOSBox can go).
TEST_F(DosboxWithDisk, DosboxProbesA720KDiskAsA14MOne) {
  auto made = e2e::RunIn(folder_, "mformat -i a.img -C -f 720 ::");
  ASSERT_EQ(made.exit_status, 0) << made.err;
  PcHarness::WriteFile(folder_ + "/b.img", std::string(kDiskBytes, '\xF6'));
  const std::string config = harness::StartSettings{.source_drive = 'A', .target_drive = 'F', .source_type = "Auto",
                                                    .target_type = "1.4M", .temp_path = "C:\\TRACKDUP.TMP",
                                                    .source_file = "C:\\1.DAT", .target_file = "C:\\FLOPPY.TD"}
                                 .ConfigFile();
  PcHarness::WriteFile(folder_ + "/c/TRDUP.CFG", config);
  RunDosbox(true, CopyKeys(true, false));
  const std::string saved_in_dosbox = PcHarness::ReadFile(folder_ + "/c/FLOPPY.TD");

  const std::string hosted = folder_ + "/hosted";
  std::filesystem::create_directory(hosted);
  std::filesystem::copy_file(folder_ + "/a.img", hosted + "/a.img");
  PcHarness::WriteFile(hosted + "/TRDUP.CFG", config);
  PcHarness::WriteFile(hosted + "/keys.txt", CopyKeys(true, false));
  auto run = e2e::RunIn(hosted, ShellQuote(TRACKDUP_BINARY) + " --screen none --drive-a a.img --script keys.txt");
  const std::string saved_hosted = PcHarness::ReadFile(hosted + "/FLOPPY.TD");
  const std::string saved_14m = PcHarness::ReadFile(suite_ + "/FLOPPY.TD");  // the hosted save of a 1.44M disk

  ASSERT_GT(saved_hosted.size(), 3u) << run.err;
  EXPECT_LT(saved_hosted.size(), saved_14m.size()) << "the hosted PC finds a 720K disk";
  ASSERT_GT(saved_in_dosbox.size(), 3u);
  EXPECT_EQ(saved_in_dosbox.size(), saved_14m.size()) << "DOSBox's disk answers every 1.44M probe";
  EXPECT_EQ(saved_in_dosbox.substr(0, 3), saved_14m.substr(0, 3)) << "the header names the 1.4M type";
}

// An empty drive answers FFh in DOSBox, where a real BIOS (and the hosted PC's) times out
// with 80h: the copier says "Disk not ready!" on the hosted PC, and in DOSBox marks every
// track of the target as failed. (No b.img: DOSBox's drive 1 stays empty.)
TEST_F(DosboxWithDisk, DosboxAnswersAnEmptyDriveWithFFh) {
  std::filesystem::copy_file(suite_ + "/disk.img", folder_ + "/a.img");
  const std::string config = ConfigFile('A', 'B', "C:\\1.DAT");
  const std::string keys = "expect \"Start copy\"\r\nkey enter\r\nexpect \"Insert the source disk and press a key\"\r\n"
                           "key enter\r\nexpect \"Insert the target disk and press a key\"\r\nkey enter\r\n";
  PcHarness::WriteFile(folder_ + "/c/TRDUP.CFG", config);
  const std::string in_dosbox = RunDosbox(true, keys);

  const std::string hosted = folder_ + "/hosted";
  std::filesystem::create_directory(hosted);
  std::filesystem::copy_file(folder_ + "/a.img", hosted + "/a.img");
  PcHarness::WriteFile(hosted + "/TRDUP.CFG", config);
  PcHarness::WriteFile(hosted + "/keys.txt", keys);
  e2e::RunIn(hosted, ShellQuote(TRACKDUP_BINARY) + " --screen none --drive-a a.img --script keys.txt --dump-screen screen.txt");
  const std::string on_hosted = PcHarness::ReadFile(hosted + "/screen.txt");

  EXPECT_NE(on_hosted.find("Disk not ready! Press a key to menu."), std::string::npos) << on_hosted;
  EXPECT_EQ(in_dosbox.find("Disk not ready!"), std::string::npos) << in_dosbox;
  const std::string cells = harness::TrackMapCells(in_dosbox);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), '#'), 160) << in_dosbox;
}

// The same TRDUP.CFG and keys on both PCs end on the same 80 x 25 text, but for the timers
// and the free-memory figure (DOSBox's memory and EMS are its own).
struct SideBySide {
  const char* name;
  std::string keys;
  char source = 'A', target = 'B';
  bool config = true;
  std::string args = "";
  const char* shows = "";  // a text both final screens hold
};
void PrintTo(const SideBySide& c, std::ostream* out) { *out << c.name; }

class DosboxSideBySide : public DosboxWithDisk, public ::testing::WithParamInterface<SideBySide> {
 protected:
  // Each row without its trailing blanks, timers and the free-memory figure as #.
  static std::string Comparable(const std::string& screen) {
    std::string rows;
    std::istringstream lines(screen);
    std::string line;
    for (int row = 0; row < 25 && std::getline(lines, line); ++row) {
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      line = std::regex_replace(line, std::regex("\\d\\d:\\d\\d"), "##:##");
      line = std::regex_replace(line, std::regex("Free memory : \\S+ *"), "Free memory : #");
      line.erase(line.find_last_not_of(' ') + 1);
      rows += line + "\n";
    }
    return rows;
  }
};

TEST_P(DosboxSideBySide, BothPcsEndOnTheSameText) {
  const SideBySide& c = GetParam();
  const std::string hosted = folder_ + "/hosted";
  std::filesystem::create_directory(hosted);
  PcHarness::WriteFile(folder_ + "/a.img", PcHarness::ReadFile(suite_ + "/disk.img"));
  PcHarness::WriteFile(folder_ + "/b.img", std::string(kDiskBytes, '\xF6'));
  for (const char* disk : {"/a.img", "/b.img"}) std::filesystem::copy_file(folder_ + disk, hosted + disk);
  for (const std::string& at : {hosted, folder_ + "/c"}) {
    if (c.config) PcHarness::WriteFile(at + "/TRDUP.CFG", ConfigFile(c.source, c.target, "C:\\FLOPPY.TD"));
    if (c.source == 'F') std::filesystem::copy_file(suite_ + "/FLOPPY.TD", at + "/FLOPPY.TD");
  }
  PcHarness::WriteFile(hosted + "/keys.txt", c.keys);
  auto run = e2e::RunIn(hosted, ShellQuote(TRACKDUP_BINARY) + " --screen none --drive-a a.img --drive-b b.img" +
                                    " --script keys.txt --dump-screen screen.txt " + c.args);
  const std::string hosted_screen = PcHarness::ReadFile(hosted + "/screen.txt");
  ASSERT_FALSE(hosted_screen.empty()) << run.err;
  const std::string dos_screen =
      RunDosbox(true, c.keys, {"cls", "set TRDSCREEN=C:\\SCREEN.TXT", "TRACKDUP.EXE " + c.args});
  EXPECT_EQ(Comparable(dos_screen), Comparable(hosted_screen));
  EXPECT_NE(hosted_screen.find(c.shows), std::string::npos) << hosted_screen;
  EXPECT_NE(dos_screen.find(c.shows), std::string::npos) << dos_screen;
}

const std::string kMenu = "expect \"Start copy\"\r\n";
std::string Dialog(int rights) {
  std::string keys = kMenu;
  for (int i = 0; i < rights; ++i) keys += "key right\r\n";
  return keys + "key enter\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosboxSideBySide,
    ::testing::Values(SideBySide{"Menu", kMenu}, SideBySide{"SourceDialog", Dialog(1)},
                      SideBySide{"TargetDialog", Dialog(2)}, SideBySide{"VerifyDialog", Dialog(3)},
                      SideBySide{"SideDialog", Dialog(4)}, SideBySide{"RangeDialog", Dialog(5)},
                      SideBySide{"TempDialog", Dialog(6)}, SideBySide{"CopyAToB", CopyKeys(true, true)},
                      SideBySide{"SaveAToAFile", CopyKeys(true, false), 'A', 'F'},
                      SideBySide{"RestoreAFileToB", CopyKeys(false, true), 'F', 'B'},
                      SideBySide{"EscAtTheTargetPrompt",
                                 kMenu + "key enter\r\nexpect \"Insert the source disk and press a key\"\r\nkey enter\r\n"
                                         "expect \"Insert the target disk and press a key\"\r\nkey esc\r\n"},
                      // The 0000h that the keyboard BIOS leaves after Ctrl-Break is no key.
                      SideBySide{"CtrlBreakAtTheTargetPrompt",
                                 kMenu + "key enter\r\nexpect \"Insert the source disk and press a key\"\r\nkey enter\r\n"
                                         "expect \"Insert the target disk and press a key\"\r\nkey ctrl-break\r\n",
                                 'A', 'B', true, "", "Insert the target disk and press a key"},
                      SideBySide{"NoTrdupCfg", "", 'A', 'B', false},
                      SideBySide{"ResetSettings", kMenu, 'F', 'F', true, "/r"}),
    [](const ::testing::TestParamInfo<SideBySide>& info) { return std::string(info.param.name); });

}  // namespace
