// The Copy command from disk to disk, end to end: real disk images in the PC's drives,
// the keys a user presses, and what the user gets (target sectors, map, rows 19 to 25, D:).
#include "copy/copy_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "copy/progress_display.h"
#include "pc/pc.h"
#include "settings/settings.h"
#include "support/copier.h"
#include "system/disk_test_helpers.h"

namespace {

using disk_test::AllFormats;
using disk_test::ExpectDiskOfFormat;
using disk_test::ExpectPatternDisk;
using disk_test::FormatFacts;
using disk_test::Image;
using disk_test::PutDisk;
using harness::PcHarness;

using harness::Answer;
using harness::StartSettings;
using harness::TrackColour;
using harness::TrackSymbol;
using namespace harness::attribute;

// What the copy tests start from: a 1.44M copy from A: to B:.
const StartSettings kCopyStart{.target_drive = 'B', .source_type = "1.4M", .target_type = "1.4M"};

// Carries the run from the menu into the read phase. A script that ends here leaves the program at
// the target prompt, or at the message that stopped the reading.
const std::string kStartCopy = Answer("Start copy") + Answer("Insert the source disk and press a key");
const std::string kInsertTarget = Answer("Insert the target disk and press a key");
const std::string kWholeCopy = kStartCopy + kInsertTarget;

// Runs the program with this configuration and script until it is back at the menu after
// the copy, with the screen as the copy left it; then takes the disks out so the images
// on C: hold what was written.
void RunCopy(PcHarness& h, const StartSettings& config, const std::string& script) {
  // Replaces the default TRDUP.CFG that the harness constructor wrote, so the program starts with
  // this test's settings.
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), config.ConfigFile());
  // The last step waits for the menu and presses nothing, so the script runs out at the menu's key
  // wait, which is the end RunUntilWaiting demands.
  h.setup().script = script + "expect \"Start copy\"\n";
  h.RunUntilWaiting();
  h.pc().drives().Shutdown();
}

// A formatted target whose every byte differs from the pattern.
std::string PutFormattedBlank(PcHarness& h, const std::string& name, fixtures::Format format) {
  // The image has the format's full size, so the copy finds a formatted disk and sends no format
  // request; a sector it skips still shows E5h.
  PcHarness::WriteFile(h.CPath(name), std::string(fixtures::GeometryOf(format).RawBytes(), '\xE5'));
  return name;
}

std::string Timer(PcHarness& h, int row) { return h.Text(59, row, 5); }
// The timer reads mm:ss, so "01:23" gives 83. Anything but digits in those places makes stoi
// throw, which fails the test.
int TimerSeconds(PcHarness& h, int row) {
  const std::string t = Timer(h, row);
  return std::stoi(t.substr(0, 2)) * 60 + std::stoi(t.substr(3, 2));
}

// Wrong cells are counted and reported once, so a bad map gives one message with the screen
// instead of up to 160. last_cylinder is included.
void ExpectEveryCell(PcHarness& h, int last_cylinder, const std::string& symbol) {
  int wrong = 0;
  for (int cylinder = 0; cylinder <= last_cylinder; ++cylinder) {
    for (int side = 0; side < 2; ++side) wrong += TrackSymbol(h, cylinder, side) != symbol;
  }
  EXPECT_EQ(wrong, 0) << "cells not showing " << symbol << "\n" << h.Dump();
}

// Source and target get the same type; a test that needs them to differ changes one afterwards.
StartSettings ConfigFor(const FormatFacts& facts) {
  StartSettings config = kCopyStart;
  config.source_type = config.target_type = std::string(facts.type);
  config.end_track = facts.end_track;
  return config;
}

// Counts the BIOS disk calls (INT 13h) with function ah: 00h resets, 02h reads, 03h writes, 04h
// verifies and 05h formats. The count belongs to the current PC, so it starts again with each run.
uint64_t Requests(PcHarness& h, uint8_t ah) { return h.pc().vectors().Count(0x13, ah); }

// ---------------------------------------------------------------------------------------

TEST(DiskToDisk, CopiesEachFormatOntoFormattedAndBlankDisks) {
  enum class Target { kFormatted, kBlank, kBlankVerified };
  for (const FormatFacts& facts : AllFormats()) {
    for (Target target : {Target::kFormatted, Target::kBlank, Target::kBlankVerified}) {
      SCOPED_TRACE(std::string(facts.type) + " target " + std::to_string(static_cast<int>(target)));
      PcHarness h;
      std::string source = PutDisk(h, "source.img", facts.format, Image::kRaw);
      // Taken before the run, to compare with the file after it.
      std::string source_bytes = PcHarness::ReadFile(h.CPath(source));
      std::string target_name = target == Target::kFormatted ? PutFormattedBlank(h, "target.img", facts.format) : "target.imd";
      h.setup().drive_a = {source};
      // ",new" belongs to the DISK text and not to the file name, so target_name stays usable for
      // opening the image below.
      h.setup().drive_b = {target_name + (target == Target::kFormatted ? "" : ",new")};
      StartSettings config = ConfigFor(facts);
      if (target == Target::kBlankVerified) config.verify = "Enable ";
      RunCopy(h, config, kWholeCopy);

      // Both sides of cylinders 0 to end_track: an end track of 79 gives 160 tracks.
      uint64_t tracks = 2 * uint64_t(facts.end_track + 1);
      ExpectPatternDisk(h.CPath(target_name), facts);
      ExpectDiskOfFormat(h.CPath(target_name), facts);
      EXPECT_EQ(PcHarness::ReadFile(h.CPath(source)), source_bytes) << "the source stays byte-identical";
      ExpectEveryCell(h, facts.end_track, "W");
      EXPECT_EQ(TrackColour(h, 0, 0), kRedOnGrey);
      EXPECT_EQ(Requests(h, 0x02), tracks + 2) << "one read per track, and the first sector of each drive";
      bool blank = target != Target::kFormatted;
      // With 160 tracks a blank target therefore sees 320 writes and 160 formats, a formatted one
      // 160 writes and no format.
      EXPECT_EQ(Requests(h, 0x03), blank ? 2 * tracks : tracks) << "a blank track is written, formatted, written";
      EXPECT_EQ(Requests(h, 0x05), blank ? tracks : 0u);
      EXPECT_EQ(Requests(h, 0x04), target == Target::kBlankVerified ? tracks : 0u);
      for (int cylinder = 0; cylinder <= facts.end_track; ++cylinder) {
        // TrackMap keeps the result of the read phase, although the cells on the screen have moved
        // on to W.
        ASSERT_EQ(TrackMap.at(cylinder, 0), 'R');
        ASSERT_EQ(TrackMap.at(cylinder, 1), 'R');
      }
      EXPECT_EQ(h.Text(5, 24, 30), std::string(30, ' ')) << "rows 24 and 25 are the menu's again";
      EXPECT_EQ(h.Text(5, 25, 10), "Start copy");
      EXPECT_FALSE(PcHarness::Exists(h.DPath("TRACKDUP.TMP")));
    }
  }
}

// Every tier and mix of tiers gives the same target; the temp file takes one DOS call per
// temp-tier track and is gone afterwards.
TEST(DiskToDisk, SameTargetUnderEveryMixOfTiers) {
  // Each temp_tracks is the number of tracks less what the faster tiers hold. Cylinders 0 to 79
  // make 160 tracks: 50 memory slots leave 110, and 12 EMS records on top leave 98. Without a
  // memory slot, 113 EMS records leave 47. Cylinders 0 to 24 make 50 tracks, which just fit in
  // memory.
  struct Case {
    const char* name;
    uint32_t free_memory;
    std::optional<uint16_t> ems_pages;
    int end;
    uint64_t temp_tracks;  // tracks beyond memory and the EMS window
  };
  // 566000 bytes free give 50 memory slots; 64 EMS pages hold 113 records of 9230 bytes, 8 pages 12.
  const Case cases[] = {
      {"conventional memory only", 566000, std::nullopt, 24, 0},
      {"memory and EMS", 566000, 64, 79, 0},
      {"EMS with few pages", 566000, 8, 79, 98},
      {"no EMS: memory and temp file", 566000, std::nullopt, 79, 110},
      {"no memory slot (N negative), EMS", 100000, 64, 79, 47},
      {"no memory slot (N negative), no EMS", 100000, std::nullopt, 79, 160},
  };
  // The settings file's own reads and writes, from a run that copies nothing.
  uint64_t base_reads = 0, base_writes = 0;
  {
    PcHarness h;
    h.setup().script = "expect \"Start copy\"\nkey enter\nexpect \"Insert the source disk\"\nkey esc\nexpect \"Start copy\"\n";
    h.RunUntilWaiting();
    // DOS function 3Fh reads from a file handle and 40h writes to one. They count calls for any
    // file, so this run's calls have to be taken off below.
    base_reads = h.pc().vectors().Count(0x21, 0x3F);
    base_writes = h.pc().vectors().Count(0x21, 0x40);
  }
  const FormatFacts& facts = AllFormats()[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcHarness h;
    // Memory and EMS must be set before RunCopy, because the PC is built from the setup when the
    // run starts.
    h.setup().free_memory = c.free_memory;
    h.setup().ems_pages = c.ems_pages;
    h.setup().drive_a = {PutDisk(h, "source.img", facts.format, Image::kRaw)};
    h.setup().drive_b = {PutFormattedBlank(h, "target.img", facts.format)};
    StartSettings config = ConfigFor(facts);
    config.end_track = c.end;
    RunCopy(h, config, kWholeCopy);
    // The range matters in the case that ends at cylinder 24: the rest of its target still holds
    // the E5h filling.
    ExpectPatternDisk(h.CPath("target.img"), facts, 0, c.end);
    EXPECT_FALSE(PcHarness::Exists(h.DPath("TRACKDUP.TMP")));
    // What is left after the settings file's share is the temp file's own traffic.
    uint64_t temp_writes = h.pc().vectors().Count(0x21, 0x40) - base_writes;
    uint64_t temp_reads = h.pc().vectors().Count(0x21, 0x3F) - base_reads;
    EXPECT_EQ(temp_writes, c.temp_tracks) << "one file call per temp-tier track";
    EXPECT_EQ(temp_reads, c.temp_tracks);
    uint64_t tracks = 2 * uint64_t(c.end + 1);
    EXPECT_EQ(Requests(h, 0x02), tracks + 2);
    EXPECT_EQ(Requests(h, 0x03), tracks);
  }
}

// A manager that puts the EMS frame at D400h puts physical E0000h inside the window: the
// records that cross it reach the BIOS split there, and the target is whole.
TEST(DiskToDisk, SameTargetWithTheEmsFrameAcrossADmaBoundary) {
  const FormatFacts& facts = AllFormats()[0];
  // Segment D400h is physical D4000h, and the 64 KB frame runs to E3FFFh. E0000h thus lies C000h
  // bytes into it, where its fourth 16 KB page starts. A floppy DMA transfer cannot run across
  // such a 64 KB boundary.
  PcHarness h({.ems_frame_segment = 0xD400});
  h.setup().drive_a = {PutDisk(h, "source.img", facts.format, Image::kRaw)};
  h.setup().drive_b = {PutFormattedBlank(h, "target.img", facts.format)};
  RunCopy(h, ConfigFor(facts), kWholeCopy);
  ExpectPatternDisk(h.CPath("target.img"), facts, 0, 79);
  // The sectors being right is not enough: a track that met an error at the boundary would show
  // here as the error mark.
  const std::string cells = harness::TrackMapCells(h.Dump());
  EXPECT_EQ(cells.find('#'), std::string::npos) << h.Dump();
}

TEST(DiskToDisk, TempFileTakesOneRecordPerTrackBeyondMemoryWithoutEms) {
  PcHarness h;
  h.setup().ems_pages = std::nullopt;  // N = 24: cylinders 25 to 79 go to the temp file
  h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k720K, Image::kRaw)};
  h.setup().drive_b = {PutFormattedBlank(h, "target.img", fixtures::Format::k720K)};
  StartSettings config = ConfigFor(AllFormats()[2]);
  // Stop at the target prompt to see the temp file the read phase left.
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), config.ConfigFile());
  h.setup().script = kStartCopy;
  h.RunUntilWaiting();
  EXPECT_EQ(h.Text(5, 24, 38), "Insert the target disk and press a key");
  // Cylinders 25 to 79 are 55, on two sides 110 records. At 4615 bytes each, a track's 9 * 512
  // data bytes and 7 more, the file has 507650 bytes.
  EXPECT_EQ(PcHarness::ReadFile(h.DPath("TRACKDUP.TMP")).size(), 2u * 55 * 4615);
}

// Ctrl-Break leaves 0000h in the keyboard buffer, which is no key: the prompt still waits.
TEST(DiskToDisk, CtrlBreakAtTheTargetPromptStartsNoWrite) {
  PcHarness h;
  h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k720K, Image::kRaw)};
  h.setup().drive_b = {PutFormattedBlank(h, "target.img", fixtures::Format::k720K)};
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), ConfigFor(AllFormats()[2]).ConfigFile());
  // The break is sent only once the prompt is up, and the script ends with it. If it passed for a
  // key, the program would go on to the write phase and the checks below would see its requests.
  h.setup().script = kStartCopy + "expect \"Insert the target disk\"\nkey ctrl-break\n";
  h.RunUntilWaiting();
  EXPECT_EQ(h.Text(5, 24, 38), "Insert the target disk and press a key") << h.Dump();
  EXPECT_EQ(Requests(h, 0x03), 0u) << "nothing written";
  EXPECT_EQ(Requests(h, 0x05), 0u) << "nothing formatted";
}

// What a copy wrote is on the host by the time the program waits for its next key: a
// process killed at the menu loses nothing.
TEST(DiskToDisk, TheCopyIsOnTheHostWhenTheProgramWaitsAgain) {
  const FormatFacts& facts = AllFormats()[2];  // 720K
  PcHarness h;
  h.setup().drive_a = {PutDisk(h, "source.img", facts.format, Image::kRaw)};
  h.setup().drive_b = {"target.img,new"};
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), ConfigFor(facts).ConfigFile());
  // RunCopy would not do here: it shuts the drives down after the run, which could put the data on
  // the host and hide a copy that had not got there by itself. The image is read with the PC still
  // in place.
  h.setup().script = kWholeCopy + "expect \"Start copy\"\n";
  h.RunUntilWaiting();
  ExpectPatternDisk(h.CPath("target.img"), facts);
}

TEST(DiskToDisk, AToAWithTheDiskChangedAtTheTargetPrompt) {
  const FormatFacts& facts = AllFormats()[3];  // 360K
  PcHarness h;
  std::string source = PutDisk(h, "source.imd", facts.format, Image::kImd);
  std::string source_bytes = PcHarness::ReadFile(h.CPath(source));
  h.setup().drive_a = {source};
  StartSettings config = ConfigFor(facts);
  // With one drive for both ends, the target can only be reached by changing the disk at the
  // prompt.
  config.target_drive = 'A';
  // The script's disk line gets a full host path, because the harness completes relative names
  // only in drive_a and drive_b.
  RunCopy(h, config,
          kStartCopy + "expect \"Insert the target disk and press a key\"\ndisk A: " + h.CPath("target.imd") + ",new\nkey enter\n");
  ExpectPatternDisk(h.CPath("target.imd"), facts);
  // An unchanged source shows that the writes went to the disk put in later.
  EXPECT_EQ(PcHarness::ReadFile(h.CPath(source)), source_bytes);
}

TEST(AutoSource, ProbesEachFormatAndPutsTheTypesBack) {
  for (const FormatFacts& facts : AllFormats()) {
    SCOPED_TRACE(facts.type);
    PcHarness h;
    h.setup().drive_a = {PutDisk(h, "source.imd", facts.format, Image::kImd)};
    h.setup().drive_b = {"target.imd,new"};
    StartSettings config = kCopyStart;
    config.source_type = "Auto";
    // The configured target type always differs from the one to be found, so the checks can tell a
    // type that was put back from one the probe left behind.
    config.target_type = facts.type == "1.2M" ? "360K" : "1.2M";
    // A range that fits none of the formats' full range, so the probe must visibly replace it with
    // 0 to the found end track.
    config.start_track = 5;
    config.end_track = 20;
    std::string found = "Type : " + std::string(facts.type);
    // While the copy runs, both ends show the found type.
    std::string script = kStartCopy + "expect \"Source drive : A  ,  " + found + "\"\nexpect \"Target drive : B  ,  " + found +
                         "\"\n" + kInsertTarget;
    // The copy itself must run with the found type, which the script checks before it lets the
    // write phase start.
    RunCopy(h, config, script);
    ExpectPatternDisk(h.CPath("target.imd"), facts);
    EXPECT_EQ(CopySettings.SourceType, "Auto");
    EXPECT_EQ(CopySettings.TargetType, config.target_type);
    // Unlike the types, the track range is not put back: the found format's full range stays in
    // the settings and on the screen.
    EXPECT_EQ(CopySettings.StartTrack, 0);
    EXPECT_EQ(CopySettings.EndTrack, facts.end_track);
    EXPECT_NE(h.Row(17).find("Type : Auto"), std::string::npos) << h.Dump();
    EXPECT_NE(h.Row(18).find("Type : " + config.target_type), std::string::npos) << h.Dump();
    EXPECT_NE(h.Row(17).find("0-" + std::to_string(facts.end_track)), std::string::npos) << h.Dump();
  }
}

// A blank disk has no format to find; an empty drive is not ready, as with an explicit type.
TEST(AutoSource, NoFormatFoundStopsWithAMessageAndReadsNothing) {
  struct Case {
    std::vector<std::string> drive_a;
    std::string message;
  } cases[] = {
      {{"blank.imd,new"}, "Unknown disk type! Press a key to menu."},
      {{}, "Disk not ready! Press a key to menu."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PcHarness h;
    // The setup keeps these texts for both runs below, so the second starts from the same drives
    // as the first.
    h.setup().drive_a = c.drive_a;
    h.setup().drive_b = {PutFormattedBlank(h, "target.img", fixtures::Format::k1440K)};
    std::string target_bytes = PcHarness::ReadFile(h.CPath("target.img"));
    StartSettings config = kCopyStart;
    config.source_type = "Auto";
    config.target_type = "720K";
    config.start_track = 5;
    config.end_track = 20;
    PcHarness::WriteFile(h.CPath("TRDUP.CFG"), config.ConfigFile());
    h.setup().script = kStartCopy;
    h.RunUntilWaiting();
    // One cell more than the message is read, so leftovers of a longer text behind it would be
    // noticed.
    EXPECT_EQ(h.Text(5, 25, static_cast<int>(c.message.size()) + 1), c.message + " ");
    EXPECT_EQ(h.Attribute(5, 25), kWhiteOnBlue);
    EXPECT_EQ(h.Text(5, 24, 20), std::string(20, ' '));
    EXPECT_EQ(Requests(h, 0x02), 0u) << "no track read";

    h.setup().script = kStartCopy + Answer(c.message);
    // The first run stopped at the message to look at it; this one answers it and checks the state
    // back at the menu. RunCopy joins the new script before assigning it, so it may be given the
    // setup's own string.
    RunCopy(h, config, h.setup().script);
    EXPECT_EQ(Requests(h, 0x02) + Requests(h, 0x03), 0u);
    EXPECT_EQ(CopySettings.SourceType, "Auto");
    EXPECT_EQ(CopySettings.TargetType, "720K");
    // With no format found, the configured range stays, where a successful probe would have
    // replaced it.
    EXPECT_EQ(CopySettings.StartTrack, 5);
    EXPECT_EQ(CopySettings.EndTrack, 20);
    EXPECT_EQ(Timer(h, 21), "00:00");
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("target.img")), target_bytes);
    // The new disk was never written, so no image file appeared for it.
    EXPECT_FALSE(PcHarness::Exists(h.CPath("blank.imd")));
    EXPECT_FALSE(PcHarness::Exists(h.DPath("TRACKDUP.TMP")));
  }
}

TEST(SourceType, ThatNamesNoFormatIsRefusedLikeAFailedProbe) {
  PcHarness h;
  h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k1440K, Image::kRaw)};
  StartSettings config = kCopyStart;
  // The known name is "1.4M"; this one looks like a type but matches none.
  config.source_type = "1.44";
  RunCopy(h, config, kStartCopy + Answer("Unknown disk type! Press a key to menu."));
  EXPECT_EQ(Requests(h, 0x00) + Requests(h, 0x02), 0u) << "the drive is not touched";
  // A blank cell means that the read phase did not even mark its first track.
  EXPECT_EQ(TrackSymbol(h, 0, 0), " ");
}

// ---------------------------------------------------------------------------------------
// Damaged disks and stops

TEST(BadSectors, ACrcErrorMarksTheTrackAndTheCopyGoesOn) {
  PcHarness h;
  fixtures::FixtureOptions options;
  // Cylinder 5, side 1, sector 3.
  options.crc_errors = {{5, 1, 3}};
  h.setup().drive_a = {PutDisk(h, "source.imd", fixtures::Format::k1440K, Image::kImd, options)};
  h.setup().drive_b = {PutFormattedBlank(h, "target.img", fixtures::Format::k1440K)};
  RunCopy(h, ConfigFor(AllFormats()[0]), kWholeCopy);
  EXPECT_EQ(TrackMap.at(5, 1), '#');
  EXPECT_EQ(TrackMap.at(5, 0), 'R');
  EXPECT_EQ(TrackMap.at(6, 0), 'R');
  EXPECT_EQ(TrackSymbol(h, 5, 1), "W") << "written like any other track";
  fixtures::LoadedDisk target = fixtures::LoadDiskImage(h.CPath("target.img"));
  // Sectors 1 and 2 come before the damaged one and must be right; nothing is claimed about the
  // rest of the track.
  for (int sector = 1; sector <= 2; ++sector) {
    EXPECT_EQ(target.Sector(5, 1, sector)->data, fixtures::PatternSector(5, 1, sector)) << "read before the error";
  }
  // The pattern is checked on both sides of cylinder 5 but not on it, since its side 1 could not
  // be read whole.
  ExpectPatternDisk(h.CPath("target.img"), AllFormats()[0], 6, 79);
  ExpectPatternDisk(h.CPath("target.img"), AllFormats()[0], 0, 4);
}

TEST(BadSectors, TheReadMarkIsShownAtTheTargetPrompt) {
  PcHarness h;
  fixtures::FixtureOptions options;
  options.crc_errors = {{5, 1, 3}};
  h.setup().drive_a = {PutDisk(h, "source.imd", fixtures::Format::k1440K, Image::kImd, options)};
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), ConfigFor(AllFormats()[0]).ConfigFile());
  // Ending at the target prompt is what makes the mark visible: the write phase puts W over it, as
  // the test above shows.
  h.setup().script = kStartCopy;
  h.RunUntilWaiting();
  EXPECT_EQ(TrackSymbol(h, 5, 1), "#");
  EXPECT_EQ(TrackColour(h, 5, 1), kBlueOnGrey);
  EXPECT_EQ(TrackSymbol(h, 5, 0), "R");
}

// One way for a copy to stop. The fields set up the drives and the temp file, and reaches_target
// selects both the script and the results to expect.
struct StopCase {
  const char* name;
  std::string message;
  bool write_protected_target;
  bool empty_source;
  std::string d_options;
  std::string temp;
  bool reaches_target;  // the stop comes in the write phase
};

// Each case runs twice: once up to the message, to see it and the temp file at that moment, and
// once through to the menu, to see what remains.
TEST(Stops, EachStopShowsItsMessageAndLeavesNoTempFile) {
  const StopCase cases[] = {
      {"empty source drive", "Disk not ready! Press a key to menu.", false, true, "", "D:\\TRACKDUP.TMP", false},
      {"write-protected target", "Write-protect error! Press a key to menu.", true, false, "", "D:\\TRACKDUP.TMP", true},
      {"temp drive fills", "Temp-drive full! Press a key to menu.", false, false, ",size=100", "D:\\TRACKDUP.TMP", false},
      {"unusable temp path", "Error in temp file!", false, false, "", "D:\\NOSUCH\\TRACKDUP.TMP", false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    PcHarness h;
    h.setup().drive_speed = pc::DriveSpeed::kAuthentic;  // so the timers have time to show
    // Without EMS the tracks beyond the memory slots go to the temp file, which the cases of the
    // full drive and the unusable path depend on.
    h.setup().ems_pages = std::nullopt;
    h.setup().d_options = c.d_options;
    if (!c.empty_source) h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k1440K, Image::kRaw)};
    std::string target = PutFormattedBlank(h, "target.img", fixtures::Format::k1440K);
    std::string target_bytes = PcHarness::ReadFile(h.CPath(target));
    // ",ro" makes the disk write-protected; the file name itself stays in target for the
    // comparison.
    h.setup().drive_b = {target + (c.write_protected_target ? ",ro" : "")};
    StartSettings config = ConfigFor(AllFormats()[0]);
    config.temp_path = c.temp;
    // Stop at the message, then let the run end.
    PcHarness::WriteFile(h.CPath("TRDUP.CFG"), config.ConfigFile());
    h.setup().script = kStartCopy + (c.reaches_target ? kInsertTarget : "");
    h.RunUntilWaiting();
    EXPECT_EQ(h.Text(5, 25, static_cast<int>(c.message.size())), c.message) << h.Dump();
    EXPECT_EQ(h.Attribute(5, 25), kWhiteOnBlue);
    // A stopped read phase removes the temp file itself; after the write phase the copy does.
    EXPECT_EQ(PcHarness::Exists(h.DPath("TRACKDUP.TMP")), c.reaches_target);

    RunCopy(h, config, kStartCopy + (c.reaches_target ? kInsertTarget : "") + Answer(c.message));
    EXPECT_EQ(PcHarness::ReadFile(h.CPath(target)), target_bytes) << "nothing written";
    // The write-protected disk refuses the first write, and no second one is tried.
    EXPECT_EQ(Requests(h, 0x03), c.reaches_target ? 1u : 0u);
    // A write phase shows the total however it ends; a stop before it leaves "00:00".
    if (c.reaches_target) {
      EXPECT_GT(TimerSeconds(h, 19), 0) << h.Dump();
      // Row 19 holds the read time, row 20 the write time and row 21 their total.
      EXPECT_EQ(TimerSeconds(h, 21), TimerSeconds(h, 19) + TimerSeconds(h, 20)) << h.Dump();
    } else {
      EXPECT_EQ(Timer(h, 21), "00:00") << "no target phase, no total";
    }
    // D:'s folder outlives the first run, so a temp file left at the message there must be gone
    // now as well.
    EXPECT_FALSE(PcHarness::Exists(h.DPath("TRACKDUP.TMP")));
    if (c.empty_source) {
      // The track that met the empty drive gets the error mark in the map and on the screen before
      // the copy stops.
      EXPECT_EQ(TrackMap.at(0, 0), '#');
      EXPECT_EQ(TrackSymbol(h, 0, 0), "#");
      EXPECT_EQ(Requests(h, 0x02), 2u) << "the first sector, then the first track, then nothing";
    }
  }
}

TEST(Stops, EscDuringTheReadPhaseStopsAfterTheCurrentTrack) {
  PcHarness h;
  h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k1440K, Image::kRaw)};
  // Eleven "R" in row 9 are cylinders 0 to 20 on side 0: Esc arrives after cylinder 20 side 0.
  RunCopy(h, ConfigFor(AllFormats()[0]),
          kStartCopy + "expect \"RRRRRRRRRRR\"\nkey esc\n" + Answer("User aborted! Press a key to menu."));
  // The track in progress when Esc arrives is finished and marked; the next one, side 1 of the
  // same cylinder, is not begun.
  EXPECT_EQ(TrackMap.at(20, 0), 'R');
  EXPECT_EQ(TrackMap.at(20, 1), ' ');
  EXPECT_EQ(TrackSymbol(h, 20, 1), " ");
  // The first sector of the source, then both sides of cylinders 0 to 19 and side 0 of cylinder
  // 20: 40 + 1 tracks. The target drive is never asked.
  EXPECT_EQ(Requests(h, 0x02), 1u + 41u);
  EXPECT_EQ(Requests(h, 0x03), 0u);
  EXPECT_FALSE(PcHarness::Exists(h.DPath("TRACKDUP.TMP")));
}

TEST(Stops, EscDuringTheWritePhaseStopsAfterTheCurrentTrack) {
  PcHarness h;
  h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k1440K, Image::kRaw)};
  h.setup().drive_b = {"target.imd,new"};
  // Six "W" in row 9 are cylinders 0 to 10 on side 0.
  RunCopy(h, ConfigFor(AllFormats()[0]),
          kStartCopy + kInsertTarget + "expect \"WWWWWW\"\nkey esc\n" + Answer("User aborted! Press a key to menu."));
  fixtures::LoadedDisk target = fixtures::LoadDiskImage(h.CPath("target.imd"));
  EXPECT_NE(target.Track(10, 0), nullptr);
  EXPECT_EQ(target.Track(10, 1), nullptr) << "not formatted or written";
  // Both sides of cylinders 0 to 9 and side 0 of cylinder 10 make 21 tracks.
  EXPECT_EQ(target.tracks.size(), 21u);
  // Cylinder 10 is left out of the pattern check because only one of its sides was written.
  ExpectPatternDisk(h.CPath("target.imd"), AllFormats()[0], 0, 9);
  // A track that was read but not written keeps its read mark.
  EXPECT_EQ(TrackSymbol(h, 10, 1), "R");
  EXPECT_FALSE(PcHarness::Exists(h.DPath("TRACKDUP.TMP")));
}

// Esc at the prompt does not end the copy by itself but leads to a question: a second Esc leaves,
// while Enter goes on to a complete copy.
TEST(Stops, EscAtTheTargetPromptThenAtTheQuestion) {
  for (bool leave : {true, false}) {
    SCOPED_TRACE(leave ? "Esc, Esc" : "Esc, Enter");
    PcHarness h;
    h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k720K, Image::kRaw)};
    h.setup().drive_b = {"target.imd,new"};
    RunCopy(h, ConfigFor(AllFormats()[2]),
            kStartCopy + "expect \"Insert the target disk and press a key\"\nkey esc\n" +
                "expect \"<Enter> = continuous , <Esc> = exit to main\"\nkey " + (leave ? "esc" : "enter") + "\n");
    if (leave) {
      // Leaving before the first write means that the new disk's image never comes into being, and
      // without a write phase there is no total.
      EXPECT_FALSE(PcHarness::Exists(h.CPath("target.imd")));
      EXPECT_EQ(Timer(h, 21), "00:00");
    } else {
      ExpectPatternDisk(h.CPath("target.imd"), AllFormats()[2]);
    }
  }
}

TEST(TypeMismatch, AsksAndWritesAsTheSourceTypeOrNothing) {
  for (bool go_on : {true, false}) {
    SCOPED_TRACE(go_on ? "Enter" : "Esc");
    PcHarness h;
    h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k1440K, Image::kRaw)};
    h.setup().drive_b = {"target.imd,new,kind=3.5"};
    StartSettings config = ConfigFor(AllFormats()[0]);
    // ConfigFor made both types equal, so the target's is changed here to provoke the question.
    config.target_type = "720K";
    RunCopy(h, config,
            kStartCopy + kInsertTarget + Answer("Error! Drive type not the same!") + "expect \"<Enter> = continuous , <Esc> = exit to main\"\nkey " +
                (go_on ? "enter" : "esc") + "\n");
    // The target type has become the source's after either answer, so leaving with Esc does not
    // bring 720K back.
    EXPECT_EQ(CopySettings.TargetType, "1.4M");
    if (go_on) {
      ExpectPatternDisk(h.CPath("target.imd"), AllFormats()[0]);
    } else {
      // Esc comes before the first write, so the new disk gets no image file.
      EXPECT_EQ(Requests(h, 0x03), 0u);
      EXPECT_FALSE(PcHarness::Exists(h.CPath("target.imd")));
    }
  }
}

// Checks the clock on the screen against the drive's mechanics, once for the read phase and once
// for the write phase.
TEST(Timers, AuthenticDrivesGiveTheModelledTimesAndTheirSum) {
  PcHarness h;
  h.setup().drive_speed = pc::DriveSpeed::kAuthentic;
  h.setup().drive_a = {PutDisk(h, "source.img", fixtures::Format::k1440K, Image::kRaw)};
  h.setup().drive_b = {PutFormattedBlank(h, "target.img", fixtures::Format::k1440K)};
  RunCopy(h, ConfigFor(AllFormats()[0]), kWholeCopy);
  auto seconds = [&](int row) { return TimerSeconds(h, row); };
  // Each of the 160 tracks takes half a turn to find and one turn to pass at 300 rpm, and
  // each step to the next cylinder 3 ms plus 15 ms to settle.
  double modelled = 160 * 0.3 + 79 * 0.018;
  // At 300 rpm a turn takes 0.2 s, so a track costs 0.1 + 0.2 s and 160 of them 48 s; 79 steps add
  // about 1.4 s. The tolerance leaves room for a timer that shows whole seconds.
  EXPECT_NEAR(seconds(19), modelled, 1.5) << Timer(h, 19);
  EXPECT_NEAR(seconds(20), modelled, 1.5) << Timer(h, 20);
  // The total must equal the sum of the two times as displayed, with no tolerance.
  EXPECT_EQ(seconds(21), seconds(19) + seconds(20));
}

}  // namespace
