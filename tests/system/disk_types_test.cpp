// The diskette formats, the drive probe, the track format and the first-sector read.
#include "machine/disk_types.h"

#include <gtest/gtest.h>

#include "copy/track_store.h"
#include "machine/dos_bios.h"
#include "pc/pc.h"
#include "settings/settings.h"
#include "shell/trackdup_main.h"
#include "support/copier.h"
#include "system/disk_test_helpers.h"

namespace {

using disk_test::AllFormats;
using disk_test::FormatFacts;
using disk_test::Image;
using disk_test::PutDisk;
using harness::PcHarness;

using namespace harness::attribute;

// Cylinder 3, side 1 is the track FormatOnDriveB formats and then reads back, so a read that
// succeeds there can only come from the format and not from sectors the fixture already held.
fixtures::FixtureOptions Unformatted31() {
  fixtures::FixtureOptions options;
  options.unformatted = {{3, 1}};
  return options;
}

TEST(DiskTypeTable, EachNameGivesItsGeometryAndCode) {
  for (const FormatFacts& facts : AllFormats()) {
    DiskGeometry geometry;
    ASSERT_TRUE(LookUpGeometry(TypeString(facts.type), geometry)) << facts.type;
    EXPECT_EQ(geometry.sectors, facts.sectors) << facts.type;
    EXPECT_EQ(geometry.record_size, facts.record_size) << facts.type;
    // The two 9-sector formats, 720K and 360K, share type 2, while the 15- and 18-sector ones
    // share type 3, so the DASD type alone can't tell a format from its partner.
    uint8_t dasd = facts.sectors == 9 ? 2 : 3;
    EXPECT_EQ(geometry.dasd_type, dasd) << facts.type;
    EXPECT_EQ(DasdTypeOf(TypeString(facts.type)), dasd) << facts.type;
    EXPECT_EQ(DiskTypeCode(TypeString(facts.type)), facts.code) << facts.type;
  }
}

TEST(DiskTypeTable, OtherTextsNameNoFormat) {
  // The match is on the exact text: a lower-case m, a missing K or an empty string each fail.
  for (const char* text : {"Auto", "1.4m", "1.44", "", "720"}) {
    // These values belong to no format, so a lookup that writes into the geometry before it fails
    // is caught below.
    DiskGeometry geometry{.sectors = 99, .record_size = 1234, .dasd_type = 7};
    EXPECT_FALSE(LookUpGeometry(TypeString(text), geometry)) << text;
    EXPECT_EQ(geometry.sectors, 99) << "left unchanged: " << text;
    EXPECT_EQ(geometry.record_size, 1234) << text;
    // An unknown text still gets DASD type 2, the same as 720K and 360K. A caller that must know
    // whether the text names a format has to ask LookUpGeometry or compare the code with
    // kNoDiskType.
    EXPECT_EQ(DasdTypeOf(TypeString(text)), 2) << text;
    EXPECT_EQ(DiskTypeCode(TypeString(text)), kNoDiskType) << text;
  }
}

TEST(DiskTypeTable, DriveNumberIsZeroOnlyForA) {
  EXPECT_EQ(DriveNumber('A'), 0);
  EXPECT_EQ(DriveNumber('B'), 1);
  // Lower case is not folded: 'a' counts as the second drive, so callers must pass the letter in
  // upper case.
  EXPECT_EQ(DriveNumber('a'), 1);
}

// ---------------------------------------------------------------------------------------
// The probe

struct ProbeOutcome {
  // The starting values differ from what the tests expect, so a program that ended before the
  // probe can't pass.
  uint8_t code = 0xEE;
  int16_t start = -1, end = -1;
  uint16_t word_020d = 0;
};

// Runs the probe as a program on the harness's PC and copies the globals out before it ends. The
// range is set to 5..20 and the detected type to 0xEE first, so the tests can tell a value the
// probe wrote from one it left alone.
ProbeOutcome Probe(PcHarness& h, char drive) {
  ProbeOutcome outcome;
  h.RunProgram([&](const std::vector<std::string>&) {
    ResetDiskTypesState();
    LastDetectedType = 0xEE;
    CopySettings.StartTrack = 5;
    CopySettings.EndTrack = 20;
    PokeWord(0, 0x020D, 0);
    outcome.code = ProbeDiskType(drive);
    outcome.start = CopySettings.StartTrack;
    outcome.end = CopySettings.EndTrack;
    outcome.word_020d = PeekWord(0, 0x020D);
    return 0;
  });
  return outcome;
}

TEST(ProbeDiskType, FindsEachFormatOnRawAndImageDiskImages) {
  // Verify and DASD requests: each format is tested only after the larger ones failed.
  const uint64_t kVerifies[] = {2, 3, 4, 5}, kDasdRequests[] = {2, 2, 3, 3};
  for (size_t i = 0; i < AllFormats().size(); ++i) {
    const FormatFacts& facts = AllFormats()[i];
    for (Image image : {Image::kRaw, Image::kImd}) {
      SCOPED_TRACE(std::string(facts.type) + (image == Image::kRaw ? " raw" : " imd"));
      PcHarness h;
      std::string name = PutDisk(h, image == Image::kRaw ? "src.img" : "src.imd", facts.format, image);
      std::string before = PcHarness::ReadFile(h.CPath(name));
      h.setup().drive_b = {name};
      ProbeOutcome outcome = Probe(h, 'B');
      EXPECT_EQ(outcome.code, facts.code);
      EXPECT_EQ(LastDetectedType, facts.code);
      EXPECT_EQ(outcome.start, 0);
      EXPECT_EQ(outcome.end, facts.end_track);
      // Probe cleared this word beforehand, so the value was stored while the probe ran.
      EXPECT_EQ(outcome.word_020d, 0x1202);
      // The counts pin the order of the search. 1.4M is found after 2 verifies and 360K, the last
      // one tried, after 5; a probe that finds nothing makes 4. That fits one verify for each
      // format tried and one more once a format is found. Trying the formats in another order
      // changes these numbers.
      EXPECT_EQ(h.pc().vectors().Count(0x13, 0x04), kVerifies[i]);
      EXPECT_EQ(h.pc().vectors().Count(0x13, 0x17), kDasdRequests[i]);
      // The drives are shut down first, so the comparison sees the file as they finally leave it.
      h.pc().drives().Shutdown();
      EXPECT_EQ(PcHarness::ReadFile(h.CPath(name)), before) << "a probed disk stays byte-identical";
    }
  }
}

TEST(ProbeDiskType, EmptyDriveAndBlankDiskGiveNothingAndKeepTheRange) {
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank ? "blank disk" : "empty drive");
    PcHarness h;
    if (blank) h.setup().drive_a = {"blank.imd,new"};
    ProbeOutcome outcome = Probe(h, 'A');
    EXPECT_EQ(outcome.code, kNoDiskType);
    EXPECT_EQ(LastDetectedType, kNoDiskType);
    // 5 and 20 are the values Probe set. A failed probe must leave the user's track range as it
    // was, while a successful one replaces it with the whole disk.
    EXPECT_EQ(outcome.start, 5);
    EXPECT_EQ(outcome.end, 20);
    EXPECT_EQ(h.pc().vectors().Count(0x13, 0x04), 4u);
    EXPECT_EQ(h.pc().vectors().Count(0x13, 0x17), 2u);
    h.pc().drives().Shutdown();
    EXPECT_FALSE(PcHarness::Exists(h.CPath("blank.imd"))) << "a probe writes nothing";
  }
}

// ---------------------------------------------------------------------------------------
// Formatting a target track

struct FormatOutcome {
  uint16_t status = 0xEEEE;
  uint8_t read_back = 0xEE;  // status of a whole-track read after the format
  bool last_status_kept = false;
};

// Formats cylinder 3, side 1 of drive B through FormatTrack, then reads the same track with a
// direct INT 13h call. The direct read bypasses the code under test, so it judges the result on
// the disk and not the status FormatTrack reports.
FormatOutcome FormatOnDriveB(PcHarness& h, std::string_view type, const char* verify, int sectors) {
  FormatOutcome outcome;
  h.RunProgram([&](const std::vector<std::string>&) {
    ResetDiskTypesState();
    CopySettings.TargetDrive = 'B';
    CopySettings.TargetType = type;
    CopySettings.Verify = verify;
    // A marker value: FormatTrack hands its status back as the result, and the comparison after
    // the call shows whether it also disturbed LastStatus.
    LastStatus = 0x4242;
    outcome.status = FormatTrack(3, 1);
    outcome.last_status_kept = LastStatus == 0x4242;
    pc::FarPtr buffer = pc::Allocate(kSlotBytes);
    pc::Registers regs;
    regs.set_ah(0x02);
    regs.set_al(static_cast<uint8_t>(sectors));
    // CH is cylinder 3 and CL sector 1; DX below is head 1 in DH and drive B in DL. With AL at the
    // format's sector count, one missing sector makes the whole read fail.
    regs.cx = 0x0301;
    regs.dx = 0x0101;
    regs.es = pc::FarSegment(buffer);
    pc::Intr(0x13, regs);
    outcome.read_back = regs.ah();
    return 0;
  });
  return outcome;
}

TEST(FormatTrack, FormatsAnUnformattedTrackOfEachFormat) {
  for (const FormatFacts& facts : AllFormats()) {
    for (const char* verify : {"Disable", "Enable "}) {
      SCOPED_TRACE(std::string(facts.type) + " " + verify);
      bool verifying = verify[0] == 'E';
      PcHarness h;
      h.setup().drive_b = {PutDisk(h, "target.imd", facts.format, Image::kImd, Unformatted31())};
      FormatOutcome outcome = FormatOnDriveB(h, facts.type, verify, facts.sectors);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.read_back, 0) << "the track reads with the format's sector count";
      EXPECT_TRUE(outcome.last_status_kept);
      // A format that succeeds at once is not repeated; the retry belongs to the failing case in
      // the next test.
      EXPECT_EQ(h.pc().vectors().Count(0x13, 0x05), 1u);
      EXPECT_EQ(h.pc().vectors().Count(0x13, 0x04), verifying ? 1u : 0u);
      // Cylinder 3 side 1 is the cell at column 16, row 12.
      EXPECT_EQ(h.Text(16, 12, 1), verifying ? "V" : "F");
      EXPECT_EQ(h.Attribute(16, 12), kYellowOnGrey);
      h.pc().drives().Shutdown();
      fixtures::LoadedDisk disk = fixtures::LoadDiskImage(h.CPath("target.imd"));
      const fixtures::LoadedTrack* track = disk.Track(3, 1);
      ASSERT_NE(track, nullptr);
      ASSERT_EQ(static_cast<int>(track->sectors.size()), facts.sectors);
      // Together with the count above, a first number of 1 and a last number equal to the count
      // mean the sectors run from 1 without a gap.
      EXPECT_EQ(track->sectors.begin()->first, 1);
      EXPECT_EQ(track->sectors.rbegin()->first, facts.sectors);
    }
  }
}

// Status zero means that the track is readable, not that it was formatted anew. In the third case
// both format calls fail on the protected disk, yet the verify finds the old sectors, so
// FormatTrack returns 0 and the cell shows V. Without verification the 03h of the format stands.
TEST(FormatTrack, WriteProtectedDiskFailsBothAttemptsAndTheVerifyDecides) {
  struct Case {
    bool track_formatted;
    const char* verify;
    bool status_zero;
    uint16_t status;  // when not zero: 0 means "any failure"
    const char* cell;
    uint64_t verifies;
  };
  const Case cases[] = {
      {false, "Disable", false, 0x03, "#", 0},
      {false, "Enable ", false, 0, "#", 1},  // the failing verify's status replaces 03h
      {true, "Enable ", true, 0, "V", 1},    // an old track that verifies gives success
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verify) + (c.track_formatted ? " formatted" : " unformatted"));
    PcHarness h;
    std::string name = PutDisk(h, "target.imd", fixtures::Format::k1440K, Image::kImd,
                               c.track_formatted ? fixtures::FixtureOptions{} : Unformatted31());
    std::string before = PcHarness::ReadFile(h.CPath(name));
    h.setup().drive_b = {name + ",ro"};
    FormatOutcome outcome = FormatOnDriveB(h, "1.4M", c.verify, 18);
    if (c.status_zero) {
      EXPECT_EQ(outcome.status, 0);
    } else if (c.status != 0) {
      EXPECT_EQ(outcome.status, c.status);
    } else {
      EXPECT_NE(outcome.status, 0);
      // The verify must supply its own error here. Which one it is stays open, as long as it is
      // not the 03h of the failed format.
      EXPECT_NE(outcome.status, 0x03);
    }
    EXPECT_EQ(h.pc().vectors().Count(0x13, 0x05), 2u) << "one retry";
    EXPECT_EQ(h.pc().vectors().Count(0x13, 0x04), c.verifies);
    EXPECT_EQ(h.Text(16, 12, 1), c.cell);
    EXPECT_EQ(h.Attribute(16, 12), c.cell[0] == '#' ? kBlueOnGrey : kYellowOnGrey);
    h.pc().drives().Shutdown();
    EXPECT_EQ(PcHarness::ReadFile(h.CPath(name)), before);
  }
}

// ---------------------------------------------------------------------------------------
// The first-sector read

TEST(ReadFirstSector, ReadsSectorOneOfItsDriveIntoSlotOneOrTheFirstTransferBuffer) {
  struct Case {
    // 1 reads the source drive and 2 the target drive, which are A: and B: in this test, hence the
    // BIOS drive number which - 1 below.
    uint8_t which;
    uint32_t free_memory;
    bool into_slot;  // otherwise into the first transfer buffer
  };
  // N is 24 with 566000 bytes free and negative with 100000: then there is no slot 1.
  const Case cases[] = {{1, 566000, true}, {1, 100000, false}, {2, 566000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("which " + std::to_string(c.which) + ", free " + std::to_string(c.free_memory));
    PcHarness h;
    h.setup().free_memory = c.free_memory;
    // Only the drive of the request holds a disk: a read on the other one finds none.
    std::string disk = PutDisk(h, "disk.img", fixtures::Format::k720K, Image::kRaw);
    (c.which == 1 ? h.setup().drive_a : h.setup().drive_b) = {disk};
    std::vector<uint8_t> got;
    h.RunProgram([&](const std::vector<std::string>&) {
      ResetTrackStoreState();
      // The order matters: the last memory cylinder is worked out from the free heap before the
      // store is allocated, and the buffer pointers are taken only after that.
      LastMemoryCylinder = ComputeLastMemoryCylinder(pc::HeapFreeBytes());
      AllocateTrackStore();
      CopySettings.SourceDrive = 'A';
      CopySettings.TargetDrive = 'B';
      pc::FarPtr buffer = c.into_slot ? TrackStore.Slots[1] : TrackStore.TransferBuffers[0];
      // AH 17h with type 2 in AL sets the density that the table gives for 720K, the format of the
      // fixture disk.
      BiosDisk(0x1702, 0, 0, c.which - 1, 0);  // the phases select the density first
      ReadFirstSector(c.which);
      for (uint16_t i = 0; i < 512; ++i) got.push_back(pc::ReadByte(pc::FarSegment(buffer), i));
      return 0;
    });
    EXPECT_EQ(h.pc().vectors().Count(0x13, 0x02), 1u);
    EXPECT_EQ(got, fixtures::PatternSector(0, 0, 1));
  }
}

TEST(ReadFirstSector, OtherArgumentsReadNothing) {
  PcHarness h;
  h.setup().drive_a = {PutDisk(h, "a.img", fixtures::Format::k720K, Image::kRaw)};
  h.RunProgram([&](const std::vector<std::string>&) {
    ResetTrackStoreState();
    LastMemoryCylinder = 0;
    AllocateTrackStore();
    ReadFirstSector(0);
    ReadFirstSector(3);
    return 0;
  });
  // The count covers calls of function 02h whatever their result, so zero shows that no read was
  // even tried.
  EXPECT_EQ(h.pc().vectors().Count(0x13, 0x02), 0u);
}

}  // namespace
