// Image files through the Copy command: a disk saved to a file, a file restored to a blank
// disk, one file copied to another, and every way a file can be bad or fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "copy/copy_command.h"
#include "copy/image_file.h"
#include "copy/progress_display.h"
#include "copy/track_store.h"
#include "machine/dos_bios.h"
#include "pc_common/cp437.h"
#include "settings/settings.h"
#include "shell/trackdup_main.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

using fixtures::Format;
using harness::PcHarness;

// Runs the Copy command by script on a harness PC and compares the image files and disks it leaves
// with ones built here. A test puts down a source, a Config becomes TRDUP.CFG, and RunCopy or
// RunCopyAndStay plays the keys; RunCopy also shuts the drives down, so that disk images can be
// read from the host. An image is a 200-byte header, with the type code at byte 2 and the track
// map from byte 3, then one record for each side of each cylinder. CopyState, CopySettings and
// TrackMap are globals that the tests read after the run. The last test calls the transfer phase
// directly instead.
constexpr size_t kHeaderBytes = 200, kMapOffset = 3, kReservedOffset = 167;
using harness::Answer;
using harness::StartSettings;
using harness::TrackCell;
using namespace harness::attribute;

// A record is longer than its sectors: 18 * 512 is 9216 bytes of a 1.4M record's 9230, and the
// other 14 are filler.
struct FormatInfo {
  Format format;
  const char* name;
  uint8_t code;
  int cylinders;
  int sectors;
  size_t record;
  size_t file_size;
  const char* kind;  // the drive a blank disk of this format needs
};
// The file size is 200 + 2 * cylinders * record. For 360K that is 200 + 80 * 4615 = 369400.
constexpr FormatInfo kFormats[] = {
    {Format::k360K, "360K", 3, 40, 9, 4615, 369400, ",kind=5.25"},
    {Format::k720K, "720K", 4, 80, 9, 4615, 738600, ",kind=3.5"},
    {Format::k1200K, "1.2M", 1, 80, 15, 7700, 1232200, ",kind=5.25"},
    {Format::k1440K, "1.4M", 2, 80, 18, 9230, 1477000, ",kind=3.5"},
};
const FormatInfo& Info(Format format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  // Reached only by a format that is not in the table.
  return kFormats[0];
}

// The settings of an image copy: from A: to an image file on C:, both 1.44M, unless a test
// says otherwise.
struct Config {
  // 'F' stands for an image file and a letter such as 'A' for a drive. With 'F' on a side,
  // source_file or target_file names the file.
  char source = 'A', target = 'F';
  std::string source_type = "1.4M", target_type = "1.4M";
  std::string temp = "D:\\TRACKDUP.TMP", source_file = "C:\\SOURCE.IMG", target_file = "C:\\TARGET.IMG";
  // The range is that of an 80-cylinder disk, so a test that saves a 360K disk has to set end to
  // 39.
  int start = 0, end = 79;

  std::string Text() const {
    return StartSettings{.source_drive = source, .target_drive = target, .source_type = source_type,
                         .target_type = target_type, .temp_path = temp, .source_file = source_file,
                         .target_file = target_file, .start_track = start, .end_track = end}
        .ConfigFile();
  }
};

// The first Esc leaves the menu for the closing question, and the second answers it with DOS.
const char* const kLeave = "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS , <Enter> to menu.\"\nkey esc\n";

// One Copy command from the menu; `during` holds what the copy asks on the way.
std::string CopyScript(const Config& config, const std::string& during) {
  // The copy first asks for the disk it needs first: A: to a file waits for the source disk, a
  // file to A: for the target disk, and a file to a file only for a key.
  const char* prompt = config.source != 'F'   ? "Insert the source disk and press a key"
                       : config.target != 'F' ? "Insert the target disk and press a key"
                                              : "Press a key when ready";
  return Answer("Start copy") + Answer(prompt) + during;
}

// The copy, then the program's end, with every disk image written back.
void RunCopy(PcHarness& h, const Config& config, const std::string& during = "") {
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), config.Text());
  // kLeave begins by waiting for the menu, so `during` has to answer every question the copy asks;
  // one left open would keep the menu from coming back.
  h.setup().script = CopyScript(config, during) + kLeave;
  h.Run();
  h.pc().drives().Shutdown();
}

// The copy, leaving the screen as it stands back in the menu.
void RunCopyAndStay(PcHarness& h, const Config& config, const std::string& during) {
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), config.Text());
  // No key follows this last expect, so the program is still in its menu when RunUntilWaiting
  // returns and the screen can be examined.
  h.setup().script = CopyScript(config, during) + "expect \"Start copy\"\n";
  h.RunUntilWaiting();
}

// The sectors of one side in the order of their numbers, without the filler: 9216 bytes for 1.4M.
// TestImage adds the filler, and RecordSectors cuts it off again for comparing.
std::string SectorData(const FormatInfo& f, int cylinder, int head) {
  std::string data;
  for (int sector = 1; sector <= f.sectors; ++sector) {
    std::vector<uint8_t> bytes = fixtures::PatternSector(cylinder, head, sector);
    data.append(bytes.begin(), bytes.end());
  }
  return data;
}

// The map a read of the whole disk leaves: "R" for its tracks, "#" where `bad` says, blank beyond.
std::string ReadMap(const FormatInfo& f, std::vector<fixtures::TrackRef> bad = {}) {
  std::string map(kMapCells, ' ');
  for (int cell = 0; cell < 2 * f.cylinders; ++cell) map[cell] = 'R';
  // A track's cell is twice its cylinder plus its head, so cylinder 1 side 1 is cell 3, the same
  // number as its record in the image.
  for (const fixtures::TrackRef& track : bad) map[2 * track.cylinder + track.head] = '#';
  return map;
}

// An image file as its format has it, built here independently of the copier; the filler
// bytes of each record name the record, so a copy that moves them shows it.
std::string TestImage(const FormatInfo& f, const std::string& map, int cylinders = -1) {
  // A negative `cylinders` means the whole disk. A smaller count gives a file whose header is good
  // but whose records stop early, as 60 does for a 1.2M image.
  std::string image = {'T', 'D', static_cast<char>(f.code)};
  image += map;
  // Fills the header with zeros from the end of the map to byte 199, which includes the reserved
  // bytes from 167 on.
  image.append(kHeaderBytes - image.size(), '\0');
  for (int cylinder = 0; cylinder < (cylinders < 0 ? f.cylinders : cylinders); ++cylinder) {
    for (int head = 0; head < 2; ++head) {
      std::string record = SectorData(f, cylinder, head);
      // Record k is filled with the low byte of 0xA0 + k: 0xA1 for record 1, 0x00 for record 96.
      // An image has at most 160 records, fewer than 256, so no two share a filler.
      record.resize(f.record, static_cast<char>(0xA0 + 2 * cylinder + head));
      image += record;
    }
  }
  return image;
}

// The stored record k of an image: cylinder k div 2, side k mod 2.
std::string RecordSectors(const std::string& image, const FormatInfo& f, int k) {
  // Record 3 of a 1.4M image starts at 200 + 3 * 9230 = 27890. The filler is left out, because a
  // record read from a disk need not have the filler that TestImage writes.
  return image.substr(kHeaderBytes + k * f.record, f.sectors * 512);
}

void ExpectDiskHoldsPattern(const std::string& path, const FormatInfo& f, const std::string& what) {
  fixtures::LoadedDisk disk = fixtures::LoadDiskImage(path);
  for (int cylinder = 0; cylinder < f.cylinders; ++cylinder) {
    for (int head = 0; head < 2; ++head) {
      for (int sector = 1; sector <= f.sectors; ++sector) {
        const fixtures::LoadedSector* loaded = disk.Sector(cylinder, head, sector);
        // Has to stop here on a missing sector, as the next check reads through the pointer. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE(loaded, nullptr) << what << ": no sector " << cylinder << "/" << head << "/" << sector;
        ASSERT_EQ(loaded->data, fixtures::PatternSector(cylinder, head, sector))
            << what << ": sector " << cylinder << "/" << head << "/" << sector;
      }
    }
  }
}

struct DiskToFileCase {
  Format format;
  const char* source_type;
  const char* stale_target_type;  // left in TRDUP.CFG: the image must not follow it
};

// Both the type code and the record length must come from the disk that was read. A 720K disk
// beside a TargetType of 1.4M still gives code 4 and records of 4615 bytes, also when the source
// type is Auto.
TEST(DiskToFile, RecordsAndHeaderFollowTheDiskReadNotAStaleTargetType) {
  const DiskToFileCase cases[] = {
      {Format::k360K, "360K", "720K"}, {Format::k720K, "720K", "360K"}, {Format::k1200K, "1.2M", "1.4M"},
      {Format::k1440K, "1.4M", "720K"}, {Format::k720K, "Auto", "1.4M"},
  };
  for (const DiskToFileCase& c : cases) {
    const FormatInfo& f = Info(c.format);
    SCOPED_TRACE(std::string(f.name) + " read as " + c.source_type + ", TargetType " + c.stale_target_type);
    PcHarness h({.drive_a = {"SOURCE.IMD"}});
    fixtures::FixtureOptions one_bad_sector;
    // Cylinder 1, head 1, sector 3 cannot be read cleanly. Its track is cell 3 of the map,
    // expected as "#", and record 3, which the loop below leaves out.
    one_bad_sector.crc_errors = {{1, 1, 3}};
    fixtures::WriteImdImage(h.CPath("SOURCE.IMD"), c.format, one_bad_sector);
    RunCopy(h, {.source_type = c.source_type, .target_type = c.stale_target_type, .end = f.cylinders - 1});

    std::string image = PcHarness::ReadFile(h.CPath("TARGET.IMG"));
    // Stops the test on a short file, since the substr calls below throw when they start beyond
    // its end.
    ASSERT_EQ(image.size(), f.file_size);
    EXPECT_EQ(image.substr(0, 3), (std::string{'T', 'D', static_cast<char>(f.code)}));
    EXPECT_EQ(image.substr(kMapOffset, kMapCells), ReadMap(f, {{1, 1}}));
    EXPECT_EQ(image.substr(kReservedOffset, kHeaderBytes - kReservedOffset), std::string(33, '\0'));
    for (int k = 0; k < 2 * f.cylinders; ++k) {
      if (k == 3) continue;  // the track with the CRC error holds what the failed read left
      ASSERT_EQ(RecordSectors(image, f, k), SectorData(f, k / 2, k % 2)) << "record " << k;
    }
    EXPECT_EQ(CopySettings.TargetType, c.stale_target_type) << "the image write changes no setting";
  }
}

// A store may spread the records over memory, EMS and the temp file. free_memory and ems_pages set
// how much of the first two the PC has, and no value for ems_pages means a PC without EMS.
struct TierCase {
  const char* tiers;
  Format format;
  uint32_t free_memory;
  std::optional<uint16_t> ems_pages;
};
// An EMS page is 16K. In the first case 566000 bytes and 16 pages make 828144, less than the
// 1476800 bytes of a 1.4M disk's records, so the rest has to go to the temp file.
const TierCase kTierCases[] = {
    {"memory, EMS and temp file", Format::k1440K, 566000, 16},
    {"memory and EMS", Format::k360K, 566000, 64},
    {"memory and temp file", Format::k1200K, 566000, std::nullopt},
    {"EMS and temp file", Format::k720K, 100000, 8},
    {"temp file only", Format::k1440K, 100000, std::nullopt},
};

TEST(FileToFile, CopiesEveryByteUnderEveryMixOfTiers) {
  for (const TierCase& c : kTierCases) {
    const FormatInfo& f = Info(c.format);
    SCOPED_TRACE(std::string(f.name) + " through " + c.tiers);
    PcHarness h({.free_memory = c.free_memory, .ems_pages = c.ems_pages});
    // Two tracks are marked bad in the map alone; their records are whole. The copy must carry the
    // marks over and still copy the data.
    std::string map = ReadMap(f, {{0, 1}, {f.cylinders - 1, 0}});
    std::string source = TestImage(f, map);
    // Taken before the source gets its Z bytes, so the expected target keeps zeros in the reserved
    // area.
    std::string expected = source;
    source.replace(kReservedOffset, kHeaderBytes - kReservedOffset, kHeaderBytes - kReservedOffset, 'Z');
    PcHarness::WriteFile(h.CPath("SOURCE.IMG"), source);
    // A stale TargetType and range: the header decides both.
    RunCopy(h, {.source = 'F', .target_type = f.code == 2 ? "360K" : "1.4M", .end = 20});

    // Compared inside EXPECT_TRUE so that a difference does not print two images of up to 1.4
    // million bytes.
    EXPECT_TRUE(PcHarness::ReadFile(h.CPath("TARGET.IMG")) == expected)
        << "the target is the source byte for byte, but for the reserved bytes written as zeros";
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("SOURCE.IMG")), source);
    EXPECT_EQ(CopySettings.SourceType, f.name);
    EXPECT_EQ(CopySettings.TargetType, f.name);
    EXPECT_EQ(CopySettings.EndTrack, f.cylinders - 1);
    // INT 67h function 44h maps an EMS page. It has to be called when the PC has EMS and never
    // when it has none, which shows that the case really used its tiers.
    EXPECT_EQ(h.pc().vectors().Count(0x67, 0x44) > 0, c.ems_pages.has_value()) << "EMS pages mapped";
  }
}

TEST(FileToDisk, RestoresEverySectorToABlankDiskUnderEveryMixOfTiers) {
  for (const TierCase& c : kTierCases) {
    const FormatInfo& f = Info(c.format);
    SCOPED_TRACE(std::string(f.name) + " through " + c.tiers);
    // The blank disk must fit the drive kind its format needs. The settings still say 1.4M for the
    // target, so a 360K image restores rightly only if the type comes from its header.
    PcHarness h({.free_memory = c.free_memory, .ems_pages = c.ems_pages, .drive_a = {std::string("BLANK.IMD,new") + f.kind}});
    PcHarness::WriteFile(h.CPath("SOURCE.IMG"), TestImage(f, ReadMap(f)));
    RunCopy(h, {.source = 'F', .target = 'A'});
    ExpectDiskHoldsPattern(h.CPath("BLANK.IMD"), f, c.tiers);
  }
}

TEST(RoundTrip, DiskToFileToBlankDiskGivesTheSourceSectors) {
  for (const FormatInfo& f : kFormats) {
    SCOPED_TRACE(f.name);
    PcHarness h({.drive_a = {"SOURCE.IMD"}});
    fixtures::WriteImdImage(h.CPath("SOURCE.IMD"), f.format);
    // The first run saves the disk to C:\TARGET.IMG, and the second takes that file as its source
    // on the same PC, with a blank disk put in A: between them.
    RunCopy(h, {.source_type = "Auto", .end = f.cylinders - 1});
    h.setup().drive_a = {std::string("BLANK.IMD,new") + f.kind};
    // The copy goes to A:, but the target file still gets another name than the source, which is
    // here the default target's.
    RunCopy(h, {.source = 'F', .target = 'A', .source_file = "C:\\TARGET.IMG", .target_file = "C:\\UNUSED.IMG"});
    ExpectDiskHoldsPattern(h.CPath("BLANK.IMD"), f, "restored disk");
  }
}

// Only the type code differs from a whole 1.4M image, so a refusal can have no other cause.
std::string ImageWithType(uint8_t code) {
  std::string image = TestImage(Info(Format::k1440K), ReadMap(Info(Format::k1440K)));
  image[2] = static_cast<char>(code);
  return image;
}
std::string RandomBytes() {
  // The fixed seed gives the same 5000 bytes in every run.
  std::mt19937 random(6);
  std::string bytes(5000, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  bytes[0] = 'X';  // whatever followed, no "TD"
  return bytes;
}

struct BadFileCase {
  const char* what;
  std::string bytes;
  const char* message;
  int16_t state;
  bool header_accepted;  // an accepted header sets the types and the range before the records fail
};

TEST(BadSourceFile, RefusedWithItsMessageAndNoTargetPhase) {
  const std::string wrong_magic = "Source file did not made by TRACKDUP v5!";
  // The cases show the order of the checks. The magic comes first, so an empty file gets the magic
  // message; a 150-byte file starting with TD passes it and fails as too short for the header.
  // Codes 0, 5 and 255 lie outside the valid 1 to 4. The 60-cylinder file fails only at its
  // records, after 200 + 120 * 7700 = 924200 bytes.
  const BadFileCase cases[] = {
      {"wrong magic", "XD" + ImageWithType(2).substr(2), wrong_magic.c_str(), kCopyNoImageMagic, false},
      {"empty file", "", wrong_magic.c_str(), kCopyNoImageMagic, false},
      {"random bytes", RandomBytes(), wrong_magic.c_str(), kCopyNoImageMagic, false},
      {"short header", ImageWithType(2).substr(0, 150), "Source file error!", kCopyFullOrProtected, false},
      {"type code 0", ImageWithType(0), "Source file error!", kCopyFullOrProtected, false},
      {"type code 5", ImageWithType(5), "Source file error!", kCopyFullOrProtected, false},
      {"type code 255", ImageWithType(255), "Source file error!", kCopyFullOrProtected, false},
      {"records of cylinders 0-59 only", TestImage(Info(Format::k1200K), ReadMap(Info(Format::k1200K)), 60),
       "Source file error!", kCopyFullOrProtected, true},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    PcHarness h({.drive_a = {"BLANK.IMD,new"}});
    PcHarness::WriteFile(h.CPath("SOURCE.IMG"), c.bytes);
    // The settings start away from what an image sets: 720K, cylinders 5 to 20. That makes each
    // value the header changed, or left alone, visible below.
    RunCopy(h, {.source = 'F', .target = 'A', .source_type = "720K", .target_type = "720K", .start = 5, .end = 20},
            Answer(c.message));

    EXPECT_EQ(CopyState, c.state);
    EXPECT_FALSE(PcHarness::Exists(h.CPath("BLANK.IMD"))) << "no target phase";
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("SOURCE.IMG")), c.bytes) << "the source is left alone";
    EXPECT_FALSE(PcHarness::Exists(h.DPath("TRACKDUP.TMP")));
    // The start and the sides go to the whole disk even when the header is refused; the types and
    // the end track change only for an accepted header.
    EXPECT_EQ(CopySettings.StartTrack, 0);
    EXPECT_EQ(CopySettings.Sides, "Double");
    EXPECT_EQ(CopySettings.SourceType, c.header_accepted ? "1.2M" : "720K");
    EXPECT_EQ(CopySettings.TargetType, c.header_accepted ? "1.2M" : "720K");
    EXPECT_EQ(CopySettings.EndTrack, c.header_accepted ? 79 : 20);
    if (!c.header_accepted) {
      // A refused header must not put its map on show either, so the cells stay blank.
      EXPECT_EQ(std::string(TrackMap.cells, kMapCells), std::string(kMapCells, ' '));
    }
  }
}

struct OpenFailureCase {
  const char* what;
  Config config;
  const char* message;
  const char* left_alone;  // a file on C: that must keep its bytes ("" for none)
};

// Each case fails on one file only: the source is a valid 720K image, and the rest of its settings
// are usable.
TEST(FileThatCannotBeOpened, MovesNoRecordAndLeavesNoFile) {
  const OpenFailureCase cases[] = {
      {"missing source file", {.source = 'F', .source_file = "C:\\MISSING.IMG"}, "Can't open source file!", ""},
      {"target in a missing folder", {.source = 'F', .target_file = "C:\\NODIR\\TARGET.IMG"}, "Can't create image file!",
       "SOURCE.IMG"},
      {"read-only target", {.source = 'F', .target_file = "C:\\LOCKED.IMG"}, "Can't create image file!", "LOCKED.IMG"},
      {"temp file on no drive", {.source = 'F', .temp = "Q:\\TRACKDUP.TMP"}, "Error in temp file!", "SOURCE.IMG"},
  };
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    PcHarness h;
    PcHarness::WriteFile(h.CPath("SOURCE.IMG"), TestImage(Info(Format::k720K), ReadMap(Info(Format::k720K))));
    PcHarness::WriteFile(h.CPath("LOCKED.IMG"), "keep me");
    chmod(h.CPath("LOCKED.IMG").c_str(), 0444);
    // An empty left_alone makes this an empty string, and the comparison after the run is skipped
    // as well.
    std::string kept = *c.left_alone ? PcHarness::ReadFile(h.CPath(c.left_alone)) : "";
    RunCopy(h, c.config, Answer(c.message));

    EXPECT_EQ(CopyState, kCopyNotStarted);
    EXPECT_FALSE(PcHarness::Exists(h.CPath("TARGET.IMG")));
    EXPECT_FALSE(PcHarness::Exists(h.CPath("NODIR")));
    if (*c.left_alone) {
      EXPECT_EQ(PcHarness::ReadFile(h.CPath(c.left_alone)), kept);
    }
  }
}

// The new image is written beside its target under a name no file had: a user's file of
// the name a working file might be given, or the disk image being saved, stays as it was.
TEST(ImageWrite, NoFileBesideTheTargetIsTakenForTheNewImage) {
  for (const char* disk : {"SOURCE.IMD", "TARGET.$$$"}) {
    SCOPED_TRACE(disk);
    PcHarness h({.drive_a = {disk}});
    fixtures::WriteImdImage(h.CPath(disk), Format::k1440K);
    if (std::string(disk) != "TARGET.$$$") PcHarness::WriteFile(h.CPath("TARGET.$$$"), "the user's");
    // Read after both ways of setting up, so it holds the user's text in the first round and the
    // source disk itself in the second.
    const std::string beside = PcHarness::ReadFile(h.CPath("TARGET.$$$"));
    RunCopy(h, {});
    EXPECT_EQ(CopyState, kCopyGoOn);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TARGET.$$$")), beside);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TARGET.IMG")).size(), kHeaderBytes + 2 * 80 * Info(Format::k1440K).record);
    // In the second round the disk and TARGET.$$$ are one name, so the set has three entries
    // instead of four.
    std::set<std::string> expected = {disk, "TARGET.$$$", "TARGET.IMG", "TRDUP.CFG"};
    EXPECT_EQ(h.CFiles(), expected);
  }
}

TEST(ImageWrite, DiskFullLeavesNoImageFile) {
  PcHarness h({.drive_a = {"SOURCE.IMD"}});
  fixtures::WriteImdImage(h.CPath("SOURCE.IMD"), Format::k1440K);
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), Config{}.Text());
  // The settings file is written early to have its size counted. RunCopy writes the same text
  // again, which leaves the sum right.
  uintmax_t used = std::filesystem::file_size(h.CPath("SOURCE.IMD")) + std::filesystem::file_size(h.CPath("TRDUP.CFG"));
  // The size is in K. A 1.4M image needs 1477000 bytes, about 1443K, so 700K runs out midway.
  h.setup().c_options = ",size=" + std::to_string(used / 1024 + 700);  // room for half the image
  RunCopy(h, {}, Answer("Disk full!"));
  EXPECT_EQ(CopyState, kCopyFullOrProtected);
  EXPECT_EQ(h.CFiles(), (std::set<std::string>{"SOURCE.IMD", "TRDUP.CFG"})) << "no image and nothing beside it";
}

// The new image is written beside the old one, which it replaces only when it ends whole or
// by Esc (as it always did); a failed write leaves the old image as it was.
TEST(ImageWrite, AnOldImageGoesOnlyForANewOneThatEndsWholeOrByEsc) {
  const FormatInfo& f = Info(Format::k1440K);
  const std::string old_image = TestImage(Info(Format::k720K), ReadMap(Info(Format::k720K)));
  struct Case {
    const char* what;
    // What the copy asks on the way, as script text; it is empty when the copy runs through
    // without a question.
    std::string during;
    bool fits;
    size_t records;  // of the new image, when it replaced the old one
  } cases[] = {
      {"a whole image", "", true, 2 * 80},
      {"Esc after nine records", "expect \"WWWR\"\nkey esc\n" + Answer("User aborted! Press a key to menu."), true, 9},
      {"a disk too full for the new image", Answer("Disk full!"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PcHarness h({.drive_a = {"SOURCE.IMD"}});
    fixtures::WriteImdImage(h.CPath("SOURCE.IMD"), f.format);
    PcHarness::WriteFile(h.CPath("TARGET.IMG"), old_image);
    PcHarness::WriteFile(h.CPath("TRDUP.CFG"), Config{}.Text());
    uintmax_t used = std::filesystem::file_size(h.CPath("SOURCE.IMD")) + old_image.size() + 1024;
    // The old image counts as used space. The 1000K left are too few for the new image's 1443K,
    // but would be enough with the old one's 721K added, so "Disk full!" also shows that the old
    // image is not given up first.
    if (!c.fits) h.setup().c_options = ",size=" + std::to_string(used / 1024 + 1000);  // less than a whole image
    RunCopy(h, {}, c.during);

    std::string image = PcHarness::ReadFile(h.CPath("TARGET.IMG"));
    // No records means that no new image took the name.
    if (c.records == 0) {
      EXPECT_EQ(image, old_image) << "the old image stays";
    } else {
      ASSERT_EQ(image.size(), kHeaderBytes + c.records * f.record);
      // Code 2 tells the new 1.4M image from the old one, which was 720K with code 4.
      EXPECT_EQ(image.substr(0, 3), (std::string{'T', 'D', 2}));
      EXPECT_EQ(RecordSectors(image, f, 0), SectorData(f, 0, 0));
    }
    EXPECT_EQ(h.CFiles(), (std::set<std::string>{"SOURCE.IMD", "TARGET.IMG", "TRDUP.CFG"})) << "nothing left beside it";
  }
}

// A target that is the temp file or the source file, or a source that is the temp file, is
// refused before any file is touched.
TEST(ImageFiles, ThatAreTheTempFileOrEachOtherAreRefused) {
  // The settings name one file in two ways, by case, by slashes or through ".\", so comparing the
  // text of the paths would not find them equal.
  struct Case {
    const char* what;
    Config config;
    const char* message;
  } cases[] = {
      {"target is the temp file", {.temp = "c:/target.img"}, "Can't create image file!"},
      {"target is the source file", {.source = 'F', .target_file = "C:\\.\\Source.Img"}, "Can't create image file!"},
      {"source is the temp file", {.source = 'F', .target = 'A', .temp = "C:\\SOURCE.IMG"}, "Error in temp file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PcHarness h({.drive_a = {"DISK.IMD"}});
    fixtures::WriteImdImage(h.CPath("DISK.IMD"), Format::k1440K);
    const std::string source = TestImage(Info(Format::k720K), ReadMap(Info(Format::k720K)));
    PcHarness::WriteFile(h.CPath("SOURCE.IMG"), source);
    PcHarness::WriteFile(h.CPath("TARGET.IMG"), "old image");
    PcHarness::WriteFile(h.CPath("TARGET.$$$"), source);
    const std::string disk = PcHarness::ReadFile(h.CPath("DISK.IMD"));
    RunCopyAndStay(h, c.config, Answer(c.message));

    EXPECT_EQ(PcHarness::ReadFile(h.CPath("SOURCE.IMG")), source);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TARGET.IMG")), "old image");
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("TARGET.$$$")), source);
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("DISK.IMD")), disk);
    // INT 13h function 02h reads sectors. No call at all shows that the refusal comes before the
    // disk is touched.
    EXPECT_EQ(h.pc().vectors().Count(0x13, 0x02), 0u) << "no track read";
    EXPECT_EQ(h.Row(24), std::string(80, ' '));
  }
}

TEST(ImageWrite, EscLeavesTheHeaderAndTheRecordsWrittenSoFar) {
  const FormatInfo& f = Info(Format::k1440K);
  PcHarness h({.drive_a = {"SOURCE.IMD"}});
  fixtures::WriteImdImage(h.CPath("SOURCE.IMD"), f.format);
  // Row 9 reads "WWWR" once cylinders 0, 2 and 4 of side 0 are written: Esc after the ninth record.
  RunCopy(h, {}, "expect \"WWWR\"\nkey esc\n" + Answer("User aborted! Press a key to menu."));

  EXPECT_EQ(CopyState, kCopyUserAborted);
  std::string image = PcHarness::ReadFile(h.CPath("TARGET.IMG"));
  // Records 0 to 8 are both sides of cylinders 0 to 3 and side 0 of cylinder 4, which makes 200 +
  // 9 * 9230 = 83270 bytes.
  ASSERT_EQ(image.size(), kHeaderBytes + 9 * f.record);
  EXPECT_EQ(image.substr(0, 3), (std::string{'T', 'D', 2}));
  // The header already carries the map of the whole read, although only nine records follow it.
  EXPECT_EQ(image.substr(kMapOffset, kMapCells), ReadMap(f));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(RecordSectors(image, f, k), SectorData(f, k / 2, k % 2)) << "record " << k;
}

TEST(ImageRead, MapBytesOutsideTheSymbolsAreDrawnInRedAsGlyphs) {
  const FormatInfo& f = Info(Format::k720K);
  const uint8_t odd_bytes[] = {0x00, 0x07, 0x08, 0x0A, 0x0D, 0x1B, 0x7F, 0xFF, 'x', 'W'};
  std::string map = ReadMap(f, {{5, 1}});
  // The ten bytes take cells 0 to 9, which are both sides of cylinders 0 to 4. Cylinder 5 side 1,
  // cell 11, keeps its "#" as a known symbol to compare with.
  for (int cell = 0; cell < 10; ++cell) map[cell] = static_cast<char>(odd_bytes[cell]);
  PcHarness h;
  PcHarness::WriteFile(h.CPath("SOURCE.IMG"), TestImage(f, map));
  // Row 11 reads "RRR" once cylinder 9 side 0 is drawn: Esc then, so the cells keep what the
  // image read drew.
  RunCopyAndStay(h, {.source = 'F'}, "expect \"RRR\"\nkey esc\n" + Answer("User aborted! Press a key to menu."));

  // The map in memory keeps the bytes as they came from the file; only the drawing turns them into
  // glyphs.
  EXPECT_EQ(std::string(TrackMap.cells, kMapCells), map);
  for (int cell = 0; cell < 10; ++cell) {
    int cylinder = cell / 2, side = cell % 2;
    const auto [column, row] = TrackCell(cylinder, side);
    SCOPED_TRACE("map byte " + std::to_string(odd_bytes[cell]));
    EXPECT_EQ(h.Attribute(column, row), kRedOnGrey);
    std::string shown = h.Text(column, row, 1);
    EXPECT_EQ(shown, pc::Cp437ToUtf8(odd_bytes[cell]));
    // A glyph may take several bytes in UTF-8, so each is checked. A raw 0x08 or 0x0D would act on
    // the terminal instead of showing.
    for (char byte : shown) EXPECT_GE(static_cast<uint8_t>(byte), 0x20) << "no control character on the screen";
  }
  // Cylinder 5 side 1 and, below, cylinder 6 side 0 hold symbols of a normal map, and these keep
  // their own colours instead of red.
  EXPECT_EQ(h.Text(17, 12, 1), "#");
  EXPECT_EQ(h.Attribute(17, 12), kBlueOnGrey);
  EXPECT_EQ(h.Text(18, 9, 1), "R");
  EXPECT_EQ(h.Attribute(18, 9), kLightBlueOnGrey);
  EXPECT_EQ(h.Text(14, 9, 1), "│") << "the frame beside the cells stands";
  EXPECT_EQ(h.Text(56, 10, 1), "║");
  EXPECT_FALSE(PcHarness::Exists(h.CPath("TARGET.IMG"))) << "no target phase after Esc";
}

struct PartialDiskCase {
  const char* what;
  int16_t start, end;
  const char* sides;
  // Stands for the format that filled the store: 9230 for 1.4M, 7700 for 1.2M, and 0 when nothing
  // was read.
  uint16_t record_size;
  const char* message;
};

// The option table keeps a copy to a file to the whole disk; the phase refuses anything else
// before it creates a file.
TEST(ImageWrite, RefusesACopyThatIsNoWholeDisk) {
  // The record size decides which range is whole: 0 to 39 is a full 360K disk but not one with
  // 9230-byte records. The last case passes the check and fails at the next step, which shows that
  // the others were refused for their range, sides or record size.
  const PartialDiskCase cases[] = {
      {"cylinders 0-59 of a 1.2M disk", 0, 59, "Double", 7700, "Image needs whole disk!"},
      {"cylinders 5-79", 5, 79, "Double", 9230, "Image needs whole disk!"},
      {"side 0 only", 0, 79, "Side 0", 9230, "Image needs whole disk!"},
      {"1.4M records for 40 cylinders", 0, 39, "Double", 9230, "Image needs whole disk!"},
      {"a store filled by no format", 0, 79, "Double", 0, "Image needs whole disk!"},
      {"a whole 1.4M disk gets as far as the temp file", 0, 79, "Double", 9230, "Error in temp file!"},
  };
  for (const PartialDiskCase& c : cases) {
    SCOPED_TRACE(c.what);
    PcHarness h({.script = Answer(c.message)});
    int16_t state = -1;
    h.RunProgram([&](const std::vector<std::string>&) {
      // The phase is called without the program's own start, so the globals are reset here;
      // otherwise a case would begin with what an earlier one left.
      ResetDosBiosState();
      ResetTrackStoreState();
      LastMemoryCylinder = 0;
      ResetImageFileState();
      CopySettings.StartTrack = c.start;
      CopySettings.EndTrack = c.end;
      CopySettings.Sides = c.sides;
      // No such temp file exists, so the whole-disk case ends there and creates no image.
      CopySettings.TempPath = "D:\\NOTHERE.TMP";
      CopySettings.TargetFile = "C:\\TARGET.IMG";
      // Set by hand, since no read phase has run to fill the store.
      TrackStore.RecordSize = c.record_size;
      state = RunFileTransferPhase(kImageWrite);
      return 0;
    });
    // Every case ends in the same state, so it is the message the script waits for that tells the
    // two kinds of refusal apart.
    EXPECT_EQ(state, kCopyNotStarted);
    EXPECT_FALSE(PcHarness::Exists(h.CPath("TARGET.IMG")));
  }
}

}  // namespace
