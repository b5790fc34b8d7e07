// The DOS and BIOS service layer on the PC's mounted folders and drives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "machine/dos_bios.h"
#include "machine/file_replacement.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

// Tries the file, disk and memory services from inside a program that the harness PC runs, then
// looks at the host's folders for what they did. A test prepares its files through CPath or DPath,
// lets the lambda given to RunProgram make the calls and store results in locals, and asserts once
// the program has ended. The file calls share LastStatus, which holds a byte count or an error
// code, so it is read before a later call replaces it.
struct FileTestCase {
  const char* name;
  char mode;
  uint8_t expected;
  bool exists_afterwards;
};

// A 0 means the name can be used in that mode, a 1 that it cannot. Mode 'c' accepts a name that is
// not there yet but leaves no file behind: MISSING.DAT gives 0 and is still missing afterwards.
TEST(FileTest, BothModesOnTheCasesThatMatter) {
  const FileTestCase cases[] = {
      {"C:\\EXISTS.DAT", 'o', 0, true},    {"C:\\EXISTS.DAT", 'c', 0, true},
      {"C:\\MISSING.DAT", 'o', 1, false},  {"C:\\MISSING.DAT", 'c', 0, false},
      {"C:\\READONLY.DAT", 'o', 1, true},  {"C:\\READONLY.DAT", 'c', 1, true},
      {"C:\\FOLDER", 'o', 1, true},        {"C:\\NOFOLDER\\X.DAT", 'c', 1, false},
      {"C:\\NOFOLDER\\X.DAT", 'o', 1, false}, {"C:\\..\\OUTSIDE.DAT", 'c', 1, false},
      {"Q:\\X.DAT", 'c', 1, false},
  };
  for (const FileTestCase& c : cases) {
    PcHarness h;
    PcHarness::WriteFile(h.CPath("EXISTS.DAT"), "data");
    PcHarness::WriteFile(h.CPath("READONLY.DAT"), "data");
    chmod(h.CPath("READONLY.DAT").c_str(), 0444);
    std::filesystem::create_directory(h.CPath("FOLDER"));
    uint8_t result = 9;
    h.RunProgram([&](const std::vector<std::string>&) {
      result = FileTest(c.name, c.mode);
      return 0;
    });
    EXPECT_EQ(result, c.expected) << c.name << " " << c.mode;
    // Dropping three characters takes off the drive, so X.DAT of Q: is looked for on C:, where it
    // must not turn up either.
    std::string host = h.CPath(std::string(c.name).substr(3));
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_EQ(PcHarness::Exists(host), c.exists_afterwards) << c.name << " " << c.mode;
    EXPECT_FALSE(PcHarness::Exists(h.CPath("../OUTSIDE.DAT")));
    EXPECT_EQ(PcHarness::ReadFile(h.CPath("EXISTS.DAT")), "data") << "a file that is there is left as it was";
  }
}

TEST(FileCalls, ShortReadClosedHandleAndStatusAfterClose) {
  PcHarness h;
  PcHarness::WriteFile(h.CPath("HUNDRED.DAT"), std::string(100, 'h'));
  uint16_t short_read = 0, closed_read = 0, after_close = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::FarPtr buffer = pc::Allocate(200);
    uint16_t handle = FileOpen("c:\\hundred.dat");
    // Asks for 200 bytes of a 100-byte file, so the status is the count 100. The same read on the
    // closed handle gives 6, DOS's invalid handle.
    FileRead(PtrSegment(buffer), PtrOffset(buffer), 200, handle);
    short_read = GetLastStatus();
    FileClose(handle);
    after_close = GetLastStatus();
    FileRead(PtrSegment(buffer), PtrOffset(buffer), 200, handle);
    closed_read = GetLastStatus();
    return 0;
  });
  EXPECT_EQ(short_read, 100);
  EXPECT_EQ(after_close, 100) << "FileClose leaves LastStatus as it was";
  EXPECT_EQ(closed_read, 6);
}

// A read that DOS fails says so, so a caller reading to the end of a file does not take the
// error code for a count: a closed handle, and a host I/O error (the memory file of a process,
// read where nothing is mapped), which DOS reports as a general failure.
TEST(FileCalls, AFailedReadIsToldApartFromAShortOne) {
  PcHarness h({.extra_mounts = {"E=/proc/self"}});
  PcHarness::WriteFile(h.CPath("HUNDRED.DAT"), std::string(100, 'h'));
  struct Outcome {
    bool done = false;
    uint16_t status = 0;
  } short_read, closed_read, failed_read;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::FarPtr buffer = pc::Allocate(200);
    auto read = [&](uint16_t handle, Outcome& outcome) {
      outcome.done = FileRead(PtrSegment(buffer), PtrOffset(buffer), 200, handle);
      outcome.status = GetLastStatus();
    };
    uint16_t handle = FileOpen("C:\\HUNDRED.DAT");
    read(handle, short_read);
    FileClose(handle);
    read(handle, closed_read);
    handle = FileOpen("E:\\MEM");
    // Were the open to fail, status would stay 0 and miss the 162 expected below; done could not
    // show it, as it starts false. 162 is 150 plus 12, DOS's general failure.
    if (GetLastStatus() == 0) read(handle, failed_read);
    FileClose(handle);
    return 0;
  });
  EXPECT_TRUE(short_read.done);
  EXPECT_EQ(short_read.status, 100);
  EXPECT_FALSE(closed_read.done);
  EXPECT_EQ(closed_read.status, 6);
  EXPECT_FALSE(failed_read.done);
  EXPECT_EQ(failed_read.status, 162);
}

TEST(FileCalls, WriteReadBackAndDelete) {
  PcHarness h;
  std::string read_back;
  uint16_t delete_status = 9;
  h.RunProgram([&](const std::vector<std::string>&) {
    pc::FarPtr buffer = pc::Allocate(16);
    for (int i = 0; i < 5; ++i) pc::WriteByte(PtrSegment(buffer), static_cast<uint16_t>(i), static_cast<uint8_t>("hello"[i]));
    uint16_t handle = FileCreate("D:\\new.tmp");
    FileWrite(PtrSegment(buffer), PtrOffset(buffer), 5, handle);
    FileClose(handle);
    // Read between the close and the delete, since the file is gone when the program ends.
    read_back = PcHarness::ReadFile(h.DPath("NEW.TMP"));
    FileDelete("D:\\NEW.TMP");
    delete_status = GetLastStatus();
    return 0;
  });
  EXPECT_EQ(read_back, "hello");
  EXPECT_EQ(delete_status, 0);
  EXPECT_FALSE(PcHarness::Exists(h.DPath("NEW.TMP")));
}

TEST(FileCalls, NameOf255CharactersReachesDosWhole) {
  PcHarness h;
  // The name is 3 characters of drive, 100 and a backslash, 100 and a backslash, then 46 + 4 for
  // the file: 255. Losing the last one would create a file ending in .DA.
  const std::string first(100, 'A'), second(100, 'B'), file = std::string(46, 'F') + ".DAT";
  std::filesystem::create_directories(h.CPath(first + "/" + second));
  const std::string name = "C:\\" + first + "\\" + second + "\\" + file;
  ASSERT_EQ(name.size(), 255u);
  uint16_t status = 9;
  h.RunProgram([&](const std::vector<std::string>&) {
    // FileClose leaves LastStatus alone, so the status read next is still that of the creation.
    FileClose(FileCreate(PathString(name)));
    status = GetLastStatus();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(PcHarness::Exists(h.CPath(first + "/" + second + "/" + file))) << "the last character arrived too";
}

TEST(FileCalls, CriticalErrorsComeBackAs150PlusTheCode) {
  PcHarness h({.d_options = ",ro"});
  uint16_t create_result = 0, create_status = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    // Creating on the read-only D: raises DOS critical error 0, write protect. The result carries
    // 150 + 0 in place of a handle, while LastStatus holds 1.
    create_result = FileCreate("D:\\X.TMP");
    create_status = GetLastStatus();
    return 0;
  });
  EXPECT_EQ(create_status, 1);
  EXPECT_EQ(create_result, 150);
}

TEST(BiosDisk, KeepsTheTimeOutStatus) {
  PcHarness h;
  uint16_t status = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    // 0x0401 is INT 13h function 04h for one sector, and 0x0001 names cylinder 0, sector 1. The
    // BIOS answers 0x80, time-out.
    BiosDisk(0x0401, 0, 0x0001, 0x0000, 0);  // verify on an empty drive A:
    status = GetLastStatus();
    return 0;
  });
  EXPECT_EQ(status, 0x80);
}

TEST(PokeWord, StoresLowByteFirst) {
  PcHarness h;
  uint16_t peeked = 0;
  h.RunProgram([&](const std::vector<std::string>&) {
    PokeWord(0x0000, 0x020D, 0x1202);
    peeked = PeekWord(0x0000, 0x020D);
    return 0;
  });
  // The bytes are checked in memory itself, because a PeekWord with the same wrong order as
  // PokeWord would still give back 0x1202.
  EXPECT_EQ(h.pc().memory().Byte(0x20D), 0x02);
  EXPECT_EQ(h.pc().memory().Byte(0x20E), 0x12);
  EXPECT_EQ(peeked, 0x1202);
}

// A new file is written beside the old one under a name no file had, in the old one's
// folder, and takes the old one's name when whole: a user's file of any name stays.
TEST(FileReplacement, TheBesideFileIsNewInTheFolderAndTakesTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\FLOPPY.TD", "FLOPPY.TD"},        {"TRDUP.CFG", "TRDUP.CFG"},
      {"C:\\DISKS\\NONAME", "DISKS/NONAME"}, {"C:DISK.TD", "DISK.TD"},
      {"c:/disks/a.img", "DISKS/A.IMG"},
  };
  for (const auto& [name, host_name] : cases) {
    PcHarness h({.write_config = false});
    std::filesystem::create_directory(h.CPath("DISKS"));
    const std::string folder = std::filesystem::path(h.CPath(host_name)).parent_path().string();
    // One decoy for each case's name with the extension .$$$, all in the target's folder, so the
    // likeliest working name is taken whichever case runs.
    for (const char* user_file : {"FLOPPY.$$$", "TRDUP.$$$", "NONAME.$$$", "DISK.$$$", "A.$$$"})
      PcHarness::WriteFile(folder + "/" + user_file, "the user's");
    PcHarness::WriteFile(h.CPath(host_name), "old");
    bool begun = false, completed = false, beside_was_there = true;
    h.RunProgram([&](const std::vector<std::string>&) {
      FileReplacement replacement;
      begun = BeginReplacement(name, replacement);
      const pc::FarPtr buffer = pc::Allocate(3);
      for (uint16_t i = 0; i < 3; ++i) pc::WriteByte(PtrSegment(buffer), PtrOffset(buffer) + i, "new"[i]);
      FileWrite(PtrSegment(buffer), PtrOffset(buffer), 3, replacement.handle);
      // Must come before CompleteReplacement, which gives the beside file the target's name.
      beside_was_there = SameFile(replacement.beside, name);
      completed = CompleteReplacement(replacement);
      return 0;
    });
    EXPECT_TRUE(begun && completed) << name;
    EXPECT_FALSE(beside_was_there) << name;
    EXPECT_EQ(PcHarness::ReadFile(h.CPath(host_name)), "new") << name;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".$$$") continue;
      ++files;
      EXPECT_EQ(PcHarness::ReadFile(entry.path().string()), "the user's") << name << ": " << entry.path();
    }
    // A sixth file would be a working file left behind, and a fourth or lower count a user's file
    // used up.
    EXPECT_EQ(files, 5u) << name << ": every file of the user's is there";
  }
}

}  // namespace
