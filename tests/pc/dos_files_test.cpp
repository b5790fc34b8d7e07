/*
 * Drives DosFiles the way a DOS program would: a test puts names and data into the emulated
 * memory, fills the registers, raises interrupt 21h, and then checks the carry flag and AX against
 * the real folders underneath. A fresh temporary tree with four mounted drives is built for each
 * test, and the helpers of the base fixture wrap one call each, so a test reads as a sequence of
 * opens, reads, writes and renames. Derived fixtures add the delete-then-rename way of replacing a
 * file, and symbolic links that lead in and out of a drive. Several tests end the run early by
 * destroying DosFiles, because closing handles, removing files the run made and finishing a held
 * delete all happen there. The last tests check only the text form of a mount and need no
 * DosFiles.
 */
#include "pc/services/dos_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

namespace pc {
namespace {
namespace fs = std::filesystem;

// A segment counts in units of 16 bytes, so 1000h starts at linear 10000h and 2000h at 20000h. The
// two areas are 64 KB apart, and a name in one can't run into data in the other, whatever the
// 16-bit offset.
constexpr uint16_t kNameSegment = 0x1000;
constexpr uint16_t kBufferSegment = 0x2000;
// The whole AX of an open: function 3Dh in AH, access mode 2 in AL. The tests use 3D00h for
// reading only and 3D01h for writing only.
constexpr uint16_t kOpenReadWrite = 0x3D02;

// Drives: C: (current) plain, D: 1 KB of space, R: write-protected, N: its folder is gone.
class DosFilesTest : public ::testing::Test {
 protected:
  // The order matters: ParseMount refuses a folder that does not exist, so the folders come first,
  // and the one behind N: is removed only after its mount was accepted.
  void SetUp() override {
    // A writable array, since mkdtemp puts the name it chose over the X's in place.
    char pattern[] = "/tmp/dos_files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* folder : {"c/SUB", "d", "r", "gone"}) fs::create_directories(root_ / folder);
    std::vector<Mount> mounts;
    // Each row becomes the text a user would give, such as "D=/tmp/.../d,size=1". Only the first
    // row spells out std::tuple: the list takes its element type from it, and the others convert
    // to that.
    for (auto [letter, folder, options] : {std::tuple{"C", "c", ""}, {"D", "d", ",size=1"}, {"R", "r", ",ro"},
                                            {"N", "gone", ""}}) {
      std::string error;
      std::optional<Mount> mount = ParseMount(std::string(letter) + "=" + (root_ / folder).string() + options, &error);
      // Must be an ASSERT, as the next line dereferences the mount.
      ASSERT_TRUE(mount) << error;
      mounts.push_back(*mount);
    }
    fs::remove(root_ / "gone");
    // The host mode 0444 is what DOS sees as the read-only attribute here; the cases that expect
    // error 5 on READONLY.DAT rest on it.
    HostFile("c/READONLY.DAT", "old", fs::perms(0444));
    HostFile("c/SUB/Mixed.Dat", "mixed");
    HostFile("r/EXIST.DAT", "kept");
    dos_ = std::make_unique<DosFiles>(memory_, mounts, 'C');
  }
  // DosFiles goes first, because its destructor still works in the tree: it closes files and
  // removes those the run made. A test that has already reset it loses nothing by the second
  // reset.
  void TearDown() override {
    dos_.reset();
    fs::remove_all(root_);
  }

  // The temporary stream is closed at the end of its statement, so the content is on the host
  // before the mode changes. Setting the mode last also lets a read-only file be filled.
  void HostFile(const std::string& path, const std::string& content, fs::perms mode = fs::perms(0644)) {
    std::ofstream(root_ / path, std::ios::binary) << content;
    fs::permissions(root_ / path, mode);
  }
  // A file that can't be opened gives an empty string too, so a comparison with "" does not by
  // itself show that the file exists.
  std::string HostContent(const std::string& path) const {
    std::ifstream in(root_ / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Entries look like "r/EXIST.DAT:4" or "c/SUB:dir". Comparing two such sets shows files made,
  // removed, renamed or changed in size, but not a change of content that keeps the length.
  std::set<std::string> HostTree() const {
    std::set<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      tree.insert(fs::relative(entry.path(), root_).string() + ":" +
                  (entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir"));
    return tree;
  }

  // The zero-terminated name at segment:0000.
  void PutName(uint16_t segment, std::string_view name) {
    // The view need not end in a zero byte, so the terminator is written separately just after the
    // name.
    memory_.Write(Memory::Linear(segment, 0), name.data(), name.size());
    memory_.SetByte(Memory::Linear(segment, static_cast<uint16_t>(name.size())), 0);
  }
  // A name function (3Ch, 3Dh, 41h) with the zero-terminated name at kNameSegment:0000.
  Registers CallName(uint16_t ax, std::string_view name, uint16_t cx = 0) {
    // The return value of Interrupt21 is expected to be true even when the DOS call fails; the
    // failure shows in the carry flag, with the error in AX. That is why the caller gets the
    // registers back and judges them itself.
    PutName(kNameSegment, name);
    Registers regs;
    regs.ax = ax;
    regs.cx = cx;
    regs.ds = kNameSegment;
    EXPECT_TRUE(dos_->Interrupt21(regs));
    return regs;
  }
  // A function on two names (56h, 60h): `name` at DS:DX and DS:SI, `second` at ES:DI.
  Registers CallTwoNames(uint8_t function, std::string_view name, std::string_view second = "") {
    // DX, SI and DI are not set, so the names are found only because a new Registers leaves these
    // offsets at zero. With no second name, a single zero byte is put at ES:DI, which clears the
    // start of the buffer that 60h answers into.
    PutName(kNameSegment, name);
    PutName(kBufferSegment, second);
    Registers regs;
    regs.set_ah(function);
    regs.ds = kNameSegment;
    regs.es = kBufferSegment;
    EXPECT_TRUE(dos_->Interrupt21(regs));
    return regs;
  }
  // A handle function (3Eh, 3Fh, 40h) with the buffer at kBufferSegment:0000.
  Registers CallHandle(uint8_t function, uint16_t handle, uint16_t count = 0) {
    // The same buffer segment serves reads and writes, so a read overwrites what the last write
    // left there. Close takes no count, and the default of 0 is harmless to it; for a write, 0 has
    // a meaning of its own.
    Registers regs;
    regs.set_ah(function);
    regs.bx = handle;
    regs.cx = count;
    regs.ds = kBufferSegment;
    EXPECT_TRUE(dos_->Interrupt21(regs));
    return regs;
  }
  // For calls that must succeed. The check does not stop the test, so after a failure the value
  // returned is the DOS error code, not a handle.
  uint16_t Handle(uint16_t ax, std::string_view name) {
    Registers regs = CallName(ax, name);
    EXPECT_FALSE(regs.carry()) << name << ": error " << regs.ax;
    return regs.ax;
  }
  // Returns what DOS took, which may be less than what was offered: on the full D: drive 100 bytes
  // can give 24 without an error. The count is 16 bits wide, so one call can offer at most 65535
  // bytes.
  uint16_t Write(uint16_t handle, std::string_view bytes) {
    memory_.Write(Memory::Linear(kBufferSegment, 0), bytes.data(), bytes.size());
    Registers regs = CallHandle(0x40, handle, static_cast<uint16_t>(bytes.size()));
    EXPECT_FALSE(regs.carry()) << "write error " << regs.ax;
    return regs.ax;
  }
  // The string gets the length DOS reports, not the one asked for: asking 200 bytes of a 100-byte
  // file gives 100, and an empty string marks the end of the file.
  std::string Read(uint16_t handle, uint16_t count) {
    Registers regs = CallHandle(0x3F, handle, count);
    EXPECT_FALSE(regs.carry()) << "read error " << regs.ax;
    std::string bytes(regs.ax, '\0');
    memory_.Read(Memory::Linear(kBufferSegment, 0), bytes.data(), bytes.size());
    return bytes;
  }
  void Close(uint16_t handle) { EXPECT_FALSE(CallHandle(0x3E, handle).carry()); }

  fs::path root_;
  // Declared before dos_, which works on it: members are destroyed in reverse order, so the memory
  // outlives DosFiles.
  Memory memory_;
  std::unique_ptr<DosFiles> dos_;
};

TEST_F(DosFilesTest, FailedNameCallsGiveTheDosErrorAndChangeNothing) {
  // The rows separate errors that are easily confused. A missing file is 2, but only when its
  // folder exists; a missing folder is 3. The path that climbs above the root names a file that
  // does exist on the host, so its 3 comes from the climb, not from a failed search. On R: the
  // write protection is reported as 150, even for a file that could otherwise be deleted.
  struct Case {
    const char* what;
    uint16_t ax;
    const char* name;
    uint16_t error;
  } cases[] = {
      {"open a missing file", kOpenReadWrite, "C:\\NONE.DAT", 2},
      {"delete a missing file", 0x4100, "C:\\NONE.DAT", 2},
      {"open in a missing folder", kOpenReadWrite, "C:\\NODIR\\X.DAT", 3},
      {"create in a missing folder", 0x3C00, "C:\\NODIR\\X.DAT", 3},
      {"a file used as a folder", 0x3C00, "C:\\READONLY.DAT\\X.DAT", 3},
      {"a name ending in a separator", 0x3C00, "C:\\SUB\\", 3},
      {"above the root", kOpenReadWrite, "C:\\..\\c\\SUB\\MIXED.DAT", 3},
      {"above the root through a folder", 0x3C00, "C:\\SUB\\..\\..\\c\\NEW.DAT", 3},
      {"a read-only file for writing", kOpenReadWrite, "C:\\READONLY.DAT", 5},
      {"create over a read-only file", 0x3C00, "c:\\readonly.dat", 5},
      {"delete a read-only file", 0x4100, "C:\\READONLY.DAT", 5},
      {"open a folder", kOpenReadWrite, "C:\\SUB", 5},
      {"delete a folder", 0x4100, "C:\\SUB", 5},
      {"an unknown access mode", 0x3D03, "C:\\SUB\\MIXED.DAT", 12},
      {"a drive that is not mounted", kOpenReadWrite, "Q:\\X.DAT", 15},
      {"create on a write-protected disk", 0x3C00, "R:\\NEW.DAT", 150},
      {"truncate on a write-protected disk", 0x3C00, "R:\\EXIST.DAT", 150},
      {"delete on a write-protected disk", 0x4100, "R:\\EXIST.DAT", 150},
      {"a folder that went away", kOpenReadWrite, "N:\\X.DAT", 152},
      {"create new over a file", 0x5B00, "c:\\sub\\mixed.dat", 80},
      {"create new over a folder", 0x5B00, "C:\\SUB", 80},
      {"create new in a missing folder", 0x5B00, "C:\\NODIR\\X.DAT", 3},
      {"create new on a write-protected disk", 0x5B00, "R:\\NEW.DAT", 150},
      {"create unique in a missing folder", 0x5A00, "C:\\NODIR\\", 3},
      {"create unique on a write-protected disk", 0x5A00, "R:\\", 150},
  };
  // Taken once and compared after the whole table, so a refused create that leaves an empty file
  // behind, or a refused truncate that empties one, shows up here.
  const std::set<std::string> before = HostTree();
  for (const Case& c : cases) {
    Registers regs = CallName(c.ax, c.name, 0x2020);
    EXPECT_TRUE(regs.carry()) << c.what;
    EXPECT_EQ(regs.ax, c.error) << c.what;
  }
  EXPECT_EQ(HostTree(), before);
}

// 56h: DS:DX the file, ES:DI its new name.
TEST_F(DosFilesTest, RenameGivesAFileANameThatIsFreeOnItsDrive) {
  // Gives 0 for success, which is free for this since no expected error is 0.
  auto rename = [&](std::string_view from, std::string_view to) {
    Registers regs = CallTwoNames(0x56, from, to);
    return regs.carry() ? regs.ax : uint16_t{0};
  };
  HostFile("c/NEW.$$$", "new");
  HostFile("c/OLD.DAT", "old");
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    uint16_t error;
  } refused[] = {
      {"a missing file", "C:\\NONE.DAT", "C:\\X.DAT", 2},
      {"onto a file that exists", "C:\\NEW.$$$", "c:\\old.dat", 5},
      {"a folder", "C:\\SUB", "C:\\X", 5},
      {"into a missing folder", "C:\\NEW.$$$", "C:\\NODIR\\X.DAT", 3},
      {"to another drive", "C:\\NEW.$$$", "D:\\X.DAT", 17},
      {"on a write-protected disk", "R:\\EXIST.DAT", "R:\\X.DAT", 150},
  };
  // The refused renames run before the successful one, since that one takes NEW.$$$ away and later
  // rows would then fail with 2 instead.
  const std::set<std::string> before = HostTree();
  for (const Case& c : refused) EXPECT_EQ(rename(c.from, c.to), c.error) << c.what;
  EXPECT_EQ(HostTree(), before);

  // The old name is matched without regard to case, and the new one goes through the same
  // upper-casing as a created file.
  EXPECT_EQ(rename("c:\\new.$$$", "C:\\SUB\\Fresh.Dat"), 0);
  EXPECT_FALSE(fs::exists(root_ / "c/NEW.$$$"));
  EXPECT_EQ(HostContent("c/SUB/FRESH.DAT"), "new") << "a new name is upper case, as DOS writes it";
  EXPECT_EQ(rename("C:\\READONLY.DAT", "C:\\KEPT.DAT"), 0) << "the read-only attribute does not stop a rename";
  EXPECT_EQ(HostContent("c/KEPT.DAT"), "old");
}

// 60h: DS:SI a name in any form, ES:DI the name DOS knows the file by.
TEST_F(DosFilesTest, TrueNameIsTheDrivePathAndNameInUpperCase) {
  // The target is relative to the folder the link lies in, so it stays inside C:.
  fs::create_symlink("SUB/Mixed.Dat", root_ / "c/LINK.DAT");
  // Returns the error as text, so that good and bad names can be compared in the same way. The
  // helper has cleared the start of the buffer, so a call that writes no answer reads as empty
  // instead of repeating the previous one.
  auto true_name = [&](std::string_view name) {
    Registers regs = CallTwoNames(0x60, name);
    if (regs.carry()) return "error " + std::to_string(regs.ax);
    std::string text;
    for (uint16_t i = 0; memory_.Byte(Memory::Linear(kBufferSegment, i)) != 0; ++i)
      text += static_cast<char>(memory_.Byte(Memory::Linear(kBufferSegment, i)));
    return text;
  };
  EXPECT_EQ(true_name("c:\\sub\\mixed.dat"), "C:\\SUB\\MIXED.DAT");
  EXPECT_EQ(true_name("sub/./MIXED.DAT"), "C:\\SUB\\MIXED.DAT") << "the current drive, either separator";
  EXPECT_EQ(true_name("C:\\SUB\\..\\NEW.DAT"), "C:\\NEW.DAT") << "a file that does not exist yet";
  EXPECT_EQ(true_name("C:\\LINK.DAT"), "C:\\SUB\\MIXED.DAT") << "a link inside the drive names its target";
  EXPECT_EQ(true_name("D:"), "D:\\");
  EXPECT_EQ(true_name("C:\\NODIR\\X.DAT"), "error 3");
  EXPECT_EQ(true_name("Q:\\X.DAT"), "error 15");
}

TEST_F(DosFilesTest, HandlesRunFromFiveToTwentyFour) {
  // Handles 5 to 24 make twenty open files, and 0 to 4 are left out because DOS keeps them for its
  // standard devices. The twenty-first open fails with 4, too many open files.
  for (uint16_t expected = 5; expected < 25; ++expected) EXPECT_EQ(Handle(0x3D00, "C:\\SUB\\MIXED.DAT"), expected);
  Registers one_too_many = CallName(0x3D00, "C:\\SUB\\MIXED.DAT");
  EXPECT_TRUE(one_too_many.carry());
  EXPECT_EQ(one_too_many.ax, 4);
  // Closing one from the middle leaves 9 as the only free handle, so the next open has to find the
  // gap.
  Close(9);
  EXPECT_EQ(Handle(0x3D00, "C:\\SUB\\MIXED.DAT"), 9) << "a closed handle is handed out again";
}

TEST_F(DosFilesTest, HandleThatIsNotOpenIsInvalid) {
  const uint16_t handle = Handle(kOpenReadWrite, "C:\\SUB\\MIXED.DAT");
  Close(handle);
  // A handle just closed, both ends of the range below 5, and 25, the first number past the last
  // handle.
  for (uint16_t bad : {handle, uint16_t{0}, uint16_t{4}, uint16_t{25}}) {
    for (uint8_t function : {0x3E, 0x3F, 0x40}) {
      Registers regs = CallHandle(function, bad, 1);
      EXPECT_TRUE(regs.carry()) << "function " << int(function) << " handle " << bad;
      EXPECT_EQ(regs.ax, 6) << "function " << int(function) << " handle " << bad;
    }
  }
}

TEST_F(DosFilesTest, AccessModeDecidesWhatTheHandleMayDo) {
  // The same file gives error 5 when opened for writing, but its read-only attribute does not stop
  // an open with mode 0.
  const uint16_t reading = Handle(0x3D00, "C:\\READONLY.DAT");
  EXPECT_EQ(Read(reading, 10), "old");
  // Calls the function directly, because Write would itself report the expected failure.
  Registers write = CallHandle(0x40, reading, 1);
  EXPECT_TRUE(write.carry());
  EXPECT_EQ(write.ax, 5);

  const uint16_t writing = Handle(0x3D01, "C:\\SUB\\MIXED.DAT");
  Registers read = CallHandle(0x3F, writing, 1);
  EXPECT_TRUE(read.carry());
  EXPECT_EQ(read.ax, 5);
  EXPECT_EQ(HostContent("c/READONLY.DAT"), "old");
}

TEST_F(DosFilesTest, WriteProtectedDiskOpensButRefusesWrites) {
  const uint16_t handle = Handle(kOpenReadWrite, "R:\\exist.dat");
  EXPECT_EQ(Read(handle, 2), "ke");
  // A count of 0 asks to cut the file at the current position, so it is a change as well and must
  // be refused. With the position at 2 it would leave "ke"; the check of the host file at the end
  // shows that it did not.
  for (uint16_t count : {4, 0}) {
    Registers regs = CallHandle(0x40, handle, count);
    EXPECT_TRUE(regs.carry()) << count;
    EXPECT_EQ(regs.ax, 150) << count;
  }
  Close(handle);
  EXPECT_EQ(HostContent("r/EXIST.DAT"), "kept");
}

TEST_F(DosFilesTest, NamesResolveAsOnDos) {
  const std::string mixed = (root_ / "c/SUB/Mixed.Dat").string();
  // The host spells the file Mixed.Dat, and each of these forms has to reach it. Names without a
  // leading separator start at the root of C:. In the last one, NOWHERE does not exist: the ".."
  // cancels it in the text of the name before the host is asked.
  for (const char* name : {"C:\\SUB\\MIXED.DAT", "c:/sub/mixed.dat", "sub\\MiXeD.dAt", "\\SUB\\.\\..\\SUB\\MIXED.DAT",
                           "C:SUB/../SUB//mixed.dat", "NOWHERE\\..\\SUB\\MIXED.DAT"}) {
    EXPECT_EQ(dos_->HostPath(name), mixed) << name;
    const uint16_t handle = Handle(0x3D00, name);
    EXPECT_EQ(Read(handle, 100), "mixed") << name;
    Close(handle);
  }
  EXPECT_EQ(dos_->HostPath("C:\\..\\c\\SUB\\MIXED.DAT"), std::nullopt);
  EXPECT_EQ(dos_->HostPath("Q:\\X.DAT"), std::nullopt);
  // For a file that is not there yet, the path carries the name it would be created with, in upper
  // case. The folder Sub does not exist on D: either, and cancels out.
  EXPECT_EQ(dos_->HostPath("d:\\Sub\\..\\new.tmp"), (root_ / "d/NEW.TMP").string());
}

TEST_F(DosFilesTest, NameOf255CharactersWorksAndLongerIsRefused) {
  // 3 characters of "C:\" and 252 of name make exactly 255. One more is refused with 3, not with
  // the 2 of a file that was not found, so it is the length that stops it.
  const std::string file(252, 'a');
  const std::string name = "C:\\" + file;
  ASSERT_EQ(name.size(), 255u);
  const uint16_t handle = Handle(0x3C00, name);
  EXPECT_EQ(Write(handle, "long"), 4);
  Close(handle);
  EXPECT_EQ(HostContent("c/" + std::string(252, 'A')), "long");

  Registers longer = CallName(kOpenReadWrite, name + "a");
  EXPECT_TRUE(longer.carry());
  EXPECT_EQ(longer.ax, 3);
}

TEST_F(DosFilesTest, CreateNamesNewFilesUpperCaseAndTruncatesExistingOnes) {
  // An existing file keeps its lower-case host name when it is created over, while a new one is
  // named in upper case. On a case-sensitive host a second file KEEP.TXT could appear beside it;
  // the checks below rule that out.
  HostFile("c/SUB/keep.txt", "previous content");
  const uint16_t existing = Handle(0x3C00, "C:\\sub\\KEEP.TXT");
  const uint16_t fresh = Handle(0x3C00, "c:\\sub\\new file.dat");
  EXPECT_EQ(Write(fresh, "new"), 3);
  Close(existing);
  Close(fresh);
  EXPECT_EQ(HostContent("c/SUB/keep.txt"), "");
  EXPECT_EQ(HostContent("c/SUB/NEW FILE.DAT"), "new");
  EXPECT_FALSE(fs::exists(root_ / "c/SUB/KEEP.TXT"));
  EXPECT_FALSE(fs::exists(root_ / "c/SUB/new file.dat"));

  // The run made this file itself, so the delete takes it off the host at once, not at the next
  // step as for a file it found.
  EXPECT_FALSE(CallName(0x4100, "C:\\SUB\\New File.Dat").carry());
  EXPECT_FALSE(fs::exists(root_ / "c/SUB/NEW FILE.DAT"));
}

// 5Bh makes a file only where none is; 5Ah makes one of a name it makes up in the folder
// DS:DX names, and adds the name there.
TEST_F(DosFilesTest, CreateNewAndCreateUniqueMakeOnlyFilesThatWereNotThere) {
  // An ordinary create would cut an existing file; 5Bh refuses it with 80, as the table of failed
  // calls shows. Here the name is free, and the new file is in upper case.
  const uint16_t made_new = Handle(0x5B00, "c:\\sub\\fresh.dat");
  EXPECT_EQ(Write(made_new, "new"), 3);
  Close(made_new);
  EXPECT_EQ(HostContent("c/SUB/FRESH.DAT"), "new");

  std::set<std::string> names;
  for (std::string_view folder : {"C:\\SUB\\", "c:\\sub\\", "C:.\\"}) {
    Registers regs = CallName(0x5A00, folder, 0x0020);
    ASSERT_FALSE(regs.carry()) << folder << ": error " << regs.ax;
    // Room for the folder as given, the eight characters DOS adds and the closing zero byte: 8 + 9
    // = 17 for "C:\SUB\" plus its terminator is too much to guess, so the size is built from the
    // folder's length.
    std::string name(folder.size() + 9, '\0');
    memory_.Read(Memory::Linear(kNameSegment, 0), name.data(), name.size());
    EXPECT_EQ(name.substr(0, folder.size()), folder);
    EXPECT_EQ(name.back(), '\0') << "the name ends in a zero byte";
    const std::string added = name.substr(folder.size(), 8);
    EXPECT_EQ(added.find_first_not_of("0123456789ABCDEF"), std::string::npos) << added;
    names.insert(added);
    EXPECT_EQ(Write(regs.ax, "unique"), 6);
    Close(regs.ax);
    // In "C:.\" the third character is the dot, which means the current folder of C:, its root;
    // the other two folders have a backslash there and lie in SUB.
    EXPECT_EQ(HostContent(std::string(folder[2] == '.' ? "c/" : "c/SUB/") + added), "unique");
  }
  EXPECT_EQ(names.size(), 3u) << "every call makes a file of its own";
}

// A file the run made and still has under the name it was made with (a temp file, one
// written beside another) goes when the run ends; one it renamed, deleted, or found there
// and only cut or wrote, stays.
TEST_F(DosFilesTest, TheFilesTheRunMadeAndKeptGoWithTheRun) {
  // Put there by the host before the run creates over it. The create only empties it, so it
  // doesn't count as made by the run and remains with size 0.
  HostFile("c/FOUND.DAT", "found");
  Close(Handle(0x3C00, "C:\\FOUND.DAT"));
  const uint16_t temp = Handle(0x3C00, "C:\\TRACKDUP.TMP");
  // Left open on purpose: the end of the run has to close this file as well as remove it.
  EXPECT_EQ(Write(temp, "partial"), 7);  // left open
  Close(Handle(0x5B00, "C:\\CLOSED.TMP"));
  Close(Handle(0x5B00, "C:\\SUB\\WHOLE.$$$"));
  EXPECT_FALSE(CallTwoNames(0x56, "C:\\SUB\\WHOLE.$$$", "C:\\SUB\\WHOLE.TD").carry());
  Close(Handle(0x3C00, "C:\\GONE.TMP"));
  EXPECT_FALSE(CallName(0x4100, "C:\\GONE.TMP").carry());
  // The tree just before the run ends. Only the two temporary files may be missing afterwards, so
  // everything else, the renamed file included, is checked to be unchanged.
  const std::set<std::string> during = HostTree();
  EXPECT_TRUE(during.count("c/TRACKDUP.TMP:7") && during.count("c/CLOSED.TMP:0"));
  dos_.reset();
  std::set<std::string> expected = during;
  expected.erase("c/TRACKDUP.TMP:7");
  expected.erase("c/CLOSED.TMP:0");
  EXPECT_EQ(HostTree(), expected);
  EXPECT_TRUE(expected.count("c/FOUND.DAT:0") && expected.count("c/SUB/WHOLE.TD:0"));
}

TEST_F(DosFilesTest, ReadOnlyAttributeTakesEffectAfterTheCreate) {
  // CX holds the attributes, and bit 0 is read-only. The handle from the create may still write,
  // and only a later open for writing is refused.
  Registers create = CallName(0x3C00, "C:\\LOCKED.DAT", 0x0001);
  ASSERT_FALSE(create.carry());
  EXPECT_EQ(Write(create.ax, "data"), 4);
  Close(create.ax);
  Registers reopen = CallName(kOpenReadWrite, "C:\\LOCKED.DAT");
  EXPECT_TRUE(reopen.carry());
  EXPECT_EQ(reopen.ax, 5);
}

TEST_F(DosFilesTest, ReadAtEndOfFileGivesWhatIsThere) {
  const std::string hundred(100, 'h');
  HostFile("c/HUNDRED.DAT", hundred);
  // A marker on the first byte past the file's 100, to show that a read asked for 200 leaves the
  // rest of the buffer alone.
  memory_.SetByte(Memory::Linear(kBufferSegment, 100), 0x77);
  const uint16_t handle = Handle(kOpenReadWrite, "C:\\HUNDRED.DAT");
  EXPECT_EQ(Read(handle, 200), hundred);
  EXPECT_EQ(memory_.Byte(Memory::Linear(kBufferSegment, 100)), 0x77) << "nothing past the bytes read";
  EXPECT_EQ(Read(handle, 200), "");
}

TEST_F(DosFilesTest, WriteOfNothingCutsTheFileAtThePosition) {
  const std::string bytes = "0123456789abcdefghij";
  const uint16_t created = Handle(0x3C00, "C:\\CUT.DAT");
  EXPECT_EQ(Write(created, bytes), bytes.size());
  Close(created);
  const uint16_t handle = Handle(kOpenReadWrite, "C:\\CUT.DAT");
  EXPECT_EQ(Read(handle, 10), "0123456789");
  // The position is 10 after the read, so the 20-byte file loses its second half. This is how DOS
  // programs shorten a file.
  EXPECT_EQ(Write(handle, ""), 0);
  Close(handle);
  EXPECT_EQ(HostContent("c/CUT.DAT"), "0123456789");
}

TEST_F(DosFilesTest, FullDiskTakesWhatFits) {
  HostFile("d/OTHER.BIN", std::string(1000, 'o'));
  // The drive holds 1 KB, so 1024 - 1000 = 24 bytes are left. A full disk is not an error here:
  // the carry flag stays clear, and the smaller count in AX is the only sign.
  const uint16_t handle = Handle(0x3C00, "D:\\NEW.DAT");
  EXPECT_EQ(Write(handle, std::string(100, 'n')), 24) << "1 KB less the 1000 bytes already there";
  EXPECT_EQ(Write(handle, "more"), 0);
  Close(handle);
  EXPECT_EQ(HostContent("d/NEW.DAT"), std::string(24, 'n'));

  // The drive is now full to the byte, yet this write succeeds because it stays within the 1000
  // bytes the file already has.
  const uint16_t other = Handle(kOpenReadWrite, "D:\\OTHER.BIN");
  EXPECT_EQ(Write(other, std::string(100, 'r')), 100) << "overwriting takes no new space";
  Close(other);
}

TEST_F(DosFilesTest, DestructionClosesEveryHandle) {
  // Listing the folder takes a descriptor itself, but it does so in each count, so the differences
  // are still right.
  auto open_descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  const auto before = open_descriptors();
  for (int i = 0; i < 3; ++i) Handle(kOpenReadWrite, "C:\\SUB\\MIXED.DAT");
  EXPECT_EQ(open_descriptors(), before + 3);
  dos_.reset();
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DosFilesTest, AFileOneProcessWritesIsNotWrittenByAnother) {
  std::string error;
  std::optional<Mount> c = ParseMount("C=" + (root_ / "c").string(), &error);
  ASSERT_TRUE(c) << error;
  Memory other_memory;
  // Both instances live in one test process, so the refusals below can't come from locks that
  // belong to a process, such as POSIX record locks, which would let the second one through.
  DosFiles other(other_memory, {*c}, 'C');  // a second PC on the same folder, as another process
  // Puts both names in place for each call; only 56h uses the second. It goes around the fixture's
  // helpers because those are bound to memory_ and dos_.
  auto call_other = [&](uint16_t ax) {
    const std::string_view name = "C:\\FLOPPY.TD", new_name = "C:\\MOVED.TD";  // DS:DX, ES:DI
    other_memory.Write(Memory::Linear(kNameSegment, 0), name.data(), name.size());
    other_memory.SetByte(Memory::Linear(kNameSegment, static_cast<uint16_t>(name.size())), 0);
    other_memory.Write(Memory::Linear(kBufferSegment, 0), new_name.data(), new_name.size());
    other_memory.SetByte(Memory::Linear(kBufferSegment, static_cast<uint16_t>(new_name.size())), 0);
    Registers regs;
    regs.ax = ax;
    regs.ds = kNameSegment;
    regs.es = kBufferSegment;
    EXPECT_TRUE(other.Interrupt21(regs));
    return regs;
  };

  const uint16_t first = Handle(0x3C00, "C:\\FLOPPY.TD");
  EXPECT_EQ(Write(first, "first disk"), 10);
  // Each of these could change, remove or move the file under its writer: create, the two opens
  // that write, delete and rename. They must fail with 32, the sharing violation.
  for (uint16_t ax : {uint16_t{0x3C00}, kOpenReadWrite, uint16_t{0x3D01}, uint16_t{0x4100}, uint16_t{0x5600}}) {
    Registers regs = call_other(ax);
    EXPECT_TRUE(regs.carry()) << std::hex << ax;
    EXPECT_EQ(regs.ax, 32) << std::hex << ax;
  }
  Registers reader = call_other(0x3D00);
  EXPECT_FALSE(reader.carry()) << "reading is no danger to the writer";
  EXPECT_EQ(HostContent("c/FLOPPY.TD"), "first disk");

  // Two writing handles of one PC don't block each other, and closing the first must not give up
  // the lock while the second is open.
  const uint16_t second = Handle(kOpenReadWrite, "C:\\FLOPPY.TD");  // the same program may open it again
  Close(first);
  EXPECT_EQ(call_other(kOpenReadWrite).ax, 32) << "the lock stays while this PC still writes";
  Close(second);
  EXPECT_EQ(call_other(0x3C00).ax, 32) << "a file this PC made stays its own while the run lasts";
  EXPECT_EQ(call_other(kOpenReadWrite).ax, 32);
  EXPECT_EQ(HostContent("c/FLOPPY.TD"), "first disk");
  EXPECT_FALSE(CallName(0x4100, "C:\\FLOPPY.TD").carry());
  EXPECT_FALSE(call_other(0x3C00).carry()) << "free once this PC deleted it";
}

// A file this PC made stays its own until the run ends: a second run finds it in use. One
// it found there and only wrote is free once every writer closed it.
TEST_F(DosFilesTest, AFileThisPcMadeIsFreeOnceTheRunEnds) {
  std::string error;
  std::optional<Mount> c = ParseMount("C=" + (root_ / "c").string(), &error);
  ASSERT_TRUE(c) << error;
  HostFile("c/FOUND.DAT", "found");
  // Both files are closed before the other PC tries them, so the difference between them comes
  // only from who made them.
  Close(Handle(0x3C00, "C:\\TRACKDUP.TMP"));
  Close(Handle(kOpenReadWrite, "C:\\FOUND.DAT"));
  Memory other_memory;
  DosFiles other(other_memory, {*c}, 'C');
  auto call_other = [&](uint16_t ax, std::string_view name) {
    other_memory.Write(Memory::Linear(kNameSegment, 0), name.data(), name.size());
    other_memory.SetByte(Memory::Linear(kNameSegment, static_cast<uint16_t>(name.size())), 0);
    Registers regs;
    regs.ax = ax;
    regs.ds = kNameSegment;
    EXPECT_TRUE(other.Interrupt21(regs));
    return regs;
  };
  EXPECT_EQ(call_other(0x3C00, "C:\\TRACKDUP.TMP").ax, 32);
  EXPECT_EQ(call_other(kOpenReadWrite, "C:\\TRACKDUP.TMP").ax, 32);
  EXPECT_FALSE(call_other(kOpenReadWrite, "C:\\FOUND.DAT").carry());
  // Ending the run removes TRACKDUP.TMP and gives up its claim, so the other PC creates it anew.
  dos_.reset();
  EXPECT_FALSE(call_other(0x3C00, "C:\\TRACKDUP.TMP").carry());
}

// How a DOS program replaces a file: the new one written beside, the old one deleted, the
// new one renamed onto its name. The host sees one rename: the old file stays, with its
// name, link, mode and owner, until the new one takes its place, and stays if that fails.
class DosReplacementTest : public DosFilesTest {
 protected:
  Registers Rename(std::string_view from, std::string_view to) {
    PutName(kNameSegment, from);
    PutName(kBufferSegment, to);
    Registers regs;
    regs.ax = 0x5600;
    regs.ds = kNameSegment;
    regs.es = kBufferSegment;
    EXPECT_TRUE(dos_->Interrupt21(regs));
    return regs;
  }
  // The new file is closed before anything else happens. Because the run made it, it would go with
  // the run unless a rename gives it another name.
  void WriteBeside(std::string_view name, const std::string& bytes) {
    const uint16_t handle = Handle(0x3C00, name);
    EXPECT_EQ(Write(handle, bytes), bytes.size());
    Close(handle);
  }
};

TEST_F(DosReplacementTest, TheOldFileStaysUntilTheNewTakesItsNameWhichKeepsItsFormOnTheHost) {
  struct Case {
    const char* what;
    const char* host_name;  // of the file replaced, as the host names it
    const char* link;       // a link named SET.CFG to it, or ""
  } cases[] = {{"plain", "SET.CFG", ""}, {"lower case", "set.cfg", ""}, {"symlink", "conf/real.cfg", "SET.CFG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(root_ / "c/conf");
    // The mode 0640 and, below, the owner are given to the old file only, so that finding them on
    // the new content shows they were carried over.
    HostFile(std::string("c/") + c.host_name, "old", fs::perms(0640));
    if (*c.link) fs::create_symlink("conf/real.cfg", root_ / "c" / c.link);
    // Only root may give a file to another owner, so this part is left out for ordinary users.
    if (geteuid() == 0) {
      ASSERT_EQ(chown((root_ / "c" / c.host_name).c_str(), 4321, 4322), 0);
    }
    WriteBeside("C:\\SET.$$$", "new");

    // DOS is told that the delete worked while the host file stays, held back in case the
    // program's next step is a rename onto this name.
    EXPECT_FALSE(CallName(0x4100, "C:\\SET.CFG").carry());
    EXPECT_EQ(HostContent(std::string("c/") + c.host_name), "old") << "still there until the rename";
    EXPECT_FALSE(Rename("C:\\SET.$$$", "C:\\SET.CFG").carry());

    EXPECT_EQ(HostContent(std::string("c/") + c.host_name), "new");
    EXPECT_FALSE(fs::exists(root_ / "c/SET.$$$"));
    struct stat st {};
    // stat follows links, and the path here is the real file, so in the symlink case the mode and
    // owner are those of conf/real.cfg and not of the link.
    ASSERT_EQ(stat((root_ / "c" / c.host_name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (geteuid() == 0) {
      EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(uid_t{4321}, gid_t{4322}));
    }
    // A rename straight onto the name SET.CFG would have replaced the link with a plain file and
    // left conf/real.cfg old.
    if (*c.link) {
      EXPECT_TRUE(fs::is_symlink(root_ / "c" / c.link));
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / "c")) names.insert(entry.path().filename());
    EXPECT_EQ(names.count("SET.CFG") + names.count("set.cfg"), 1u) << "one name, as the host had it";
    // The next case needs a free name in either spelling. Removing a name that isn't there is no
    // error, and for a link only the link goes.
    fs::remove_all(root_ / "c/conf");
    fs::remove(root_ / "c/SET.CFG");
    fs::remove(root_ / "c/set.cfg");
  }
}

TEST_F(DosReplacementTest, ARenameThatFailsLeavesTheOldFileAsItWas) {
  HostFile("c/SET.CFG", "old");
  WriteBeside("C:\\SET.$$$", "new");
  EXPECT_FALSE(CallName(0x4100, "C:\\SET.CFG").carry());
  // Too many open files: the rename cannot even look the names up.
  rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // open gives the lowest free descriptor number, and a limit equal to it allows no new one: if it
  // is 7, then 0 to 6 are in use and 7 is already too high. The descriptor is closed again, as
  // only its number was wanted.
  const rlimit lowered{static_cast<rlim_t>(open("/dev/null", O_RDONLY)), limit.rlim_max};
  close(static_cast<int>(lowered.rlim_cur));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  Registers failed = Rename("C:\\SET.$$$", "C:\\SET.CFG");
  // Put back before the checks, which need descriptors themselves to read the files.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_TRUE(failed.carry());
  EXPECT_EQ(HostContent("c/SET.CFG"), "old");
  EXPECT_EQ(HostContent("c/SET.$$$"), "new");
  // The failed rename also calls off the delete that was held back, so DOS finds the old file
  // under its name again.
  const uint16_t again = Handle(kOpenReadWrite, "C:\\SET.CFG");  // the program finds it again
  EXPECT_EQ(Read(again, 10), "old");
  Close(again);
}

// A delete that no rename onto its name follows is a delete: the file goes at the program's
// next step, or when the run ends; a file the program made itself goes at once.
TEST_F(DosReplacementTest, ADeleteNotFollowedByARenameOntoTheNameDeletes) {
  HostFile("c/FOUND.DAT", "found");
  HostFile("c/LAST.DAT", "last");
  WriteBeside("C:\\MADE.TMP", "made");
  EXPECT_FALSE(CallName(0x4100, "C:\\MADE.TMP").carry());
  EXPECT_FALSE(fs::exists(root_ / "c/MADE.TMP"));

  // Here another call comes between the delete and the rename. The open is that next step: it
  // fails, and the held delete is carried out, so the host file is gone before the rename comes.
  WriteBeside("C:\\SET.$$$", "new");
  EXPECT_FALSE(CallName(0x4100, "C:\\FOUND.DAT").carry());
  EXPECT_TRUE(CallName(kOpenReadWrite, "C:\\FOUND.DAT").carry()) << "gone for DOS";
  EXPECT_FALSE(fs::exists(root_ / "c/FOUND.DAT"));
  EXPECT_FALSE(Rename("C:\\SET.$$$", "C:\\FOUND.DAT").carry()) << "the name is free";

  // No further call follows, so the destructor is what carries out this delete.
  EXPECT_FALSE(CallName(0x4100, "C:\\LAST.DAT").carry());
  dos_.reset();
  EXPECT_FALSE(fs::exists(root_ / "c/LAST.DAT"));
}

// Links in C: and D: that lead out of their drive, and links that stay inside.
class DosLinksTest : public DosFilesTest {
 protected:
  void SetUp() override {
    // Comes first, as it makes the tree the links are put in. The links are added after DosFiles
    // was built, so it has to find them when a name is used.
    DosFilesTest::SetUp();
    fs::create_directories(root_ / "outside");
    HostFile("outside/SECRET.TD", "secret");
    const std::string outside = (root_ / "outside").string();
    for (auto [link, target] : std::initializer_list<std::pair<const char*, std::string>>{
             {"c/FILE.LNK", "../outside/SECRET.TD"},
                                {"c/ABS.LNK", outside + "/SECRET.TD"},
                                {"c/FOLDER", outside},
                                {"c/CHAIN1", "CHAIN2"},
                                {"c/CHAIN2", "FILE.LNK"},
                                {"c/SUB/UP", "../../outside"},
                                {"c/DOTDOT", "SUB/../.."},
                                {"c/NEW.LNK", "../outside/NEW.TD"},
                                {"c/LOOP1", "LOOP2"},
                                {"c/LOOP2", "LOOP1"},
                                {"c/INSIDE.LNK", "SUB/Mixed.Dat"},
                                {"c/ABSIN", (root_ / "c/SUB").string()},
                                {"c/SUB/BACK", ".."},
                                {"c/LATER.LNK", "SUB/later.dat"},
                                {"d/OTHER", (root_ / "c/SUB/Mixed.Dat").string()}})
      fs::create_symlink(target, root_ / link);
  }
  // Holds the contents and not just the sizes, so that an overwrite of equal length is seen too.
  // Mixed.Dat is included because D:\OTHER points at it: it lies inside C:, but outside the drive
  // that names it.
  std::set<std::string> OutsideTree() const {
    std::set<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "outside"))
      tree.insert(entry.path().filename().string() + ":" + HostContent(fs::relative(entry.path(), root_)));
    tree.insert("Mixed.Dat:" + HostContent("c/SUB/Mixed.Dat"));
    return tree;
  }
};

TEST_F(DosLinksTest, NoLinkLeadsOutOfItsDrive) {
  // The error depends on where the link stands in the name. As the last part it gives 5, as for a
  // file that may not be touched; as a folder on the way it gives 3, as for a path that does not
  // exist. So C:\FOLDER is 5, but C:\FOLDER\SECRET.TD is 3. Links that loop count as the first
  // kind.
  struct Case {
    const char* name;
    uint16_t error;  // for open, create and delete alike
  } cases[] = {
      {"C:\\FILE.LNK", 5},               {"C:\\ABS.LNK", 5},
      {"C:\\FOLDER\\SECRET.TD", 3},      {"C:\\FOLDER\\NEW.TD", 3},
      {"C:\\FOLDER", 5},                 {"C:\\CHAIN1", 5},
      {"C:\\SUB\\UP\\SECRET.TD", 3},     {"C:\\DOTDOT\\outside\\SECRET.TD", 3},
      {"C:\\NEW.LNK", 5},                {"C:\\LOOP1", 5},
      {"D:\\OTHER", 5},
  };
  const std::set<std::string> before = OutsideTree();
  for (const Case& c : cases) {
    // Opening for reading is in the list as well: a link out of the drive must not even show what
    // it points to.
    for (uint16_t ax : {kOpenReadWrite, uint16_t{0x3D00}, uint16_t{0x3C00}, uint16_t{0x4100}}) {
      Registers regs = CallName(ax, c.name);
      EXPECT_TRUE(regs.carry()) << c.name << " ax " << std::hex << ax;
      EXPECT_EQ(regs.ax, c.error) << c.name << " ax " << std::hex << ax;
    }
  }
  EXPECT_EQ(OutsideTree(), before);
  EXPECT_TRUE(fs::is_symlink(root_ / "c/FILE.LNK")) << "the links themselves stay";
}

TEST_F(DosLinksTest, LinksInsideTheDriveWorkAsTheirTarget) {
  // A link to a file, an absolute link to a folder of the same drive, and one that goes up but
  // only as far as the root of C:.
  for (const char* name : {"C:\\INSIDE.LNK", "C:\\ABSIN\\MIXED.DAT", "C:\\SUB\\BACK\\SUB\\mixed.dat"}) {
    const uint16_t handle = Handle(0x3D00, name);
    EXPECT_EQ(Read(handle, 100), "mixed") << name;
    Close(handle);
  }
  // The link's target does not exist yet. The new file gets the lower-case name written in the
  // link, not the usual upper case, and the link itself stays.
  const uint16_t handle = Handle(0x3C00, "C:\\LATER.LNK");
  EXPECT_EQ(Write(handle, "later"), 5);
  Close(handle);
  EXPECT_EQ(HostContent("c/SUB/later.dat"), "later") << "a new file takes the name its link gives";
  EXPECT_TRUE(fs::is_symlink(root_ / "c/LATER.LNK"));
}

TEST_F(DosFilesTest, FullDiskCountsEveryFileOnceWhereverItLies) {
  fs::create_directories(root_ / "d/SUB");
  HostFile("d/SUB/BIG.BIN", std::string(600, 'b'));
  // One file of 600 bytes under three names: in SUB, as a hard link and as a symbolic link.
  // Counted once it leaves 1024 - 600 = 424 bytes; counted twice it would already overfill the
  // drive.
  fs::create_hard_link(root_ / "d/SUB/BIG.BIN", root_ / "d/SAME.BIN");
  fs::create_symlink("SUB/BIG.BIN", root_ / "d/BIG.LNK");
  const uint16_t handle = Handle(0x3C00, "D:\\NEW.DAT");
  EXPECT_EQ(Write(handle, std::string(500, 'n')), 424) << "1 KB less the 600 bytes in SUB";
  Close(handle);
  const uint16_t link = Handle(kOpenReadWrite, "D:\\BIG.LNK");
  // Besides checking the link, this moves the position to the end, so that the write after it
  // would have to grow the file on a drive that is now full.
  EXPECT_EQ(Read(link, 600).size(), 600u);
  EXPECT_EQ(Write(link, "grow"), 0) << "a file grown through a link fills the same drive";
  Close(link);
}

class ParseMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parse_mount_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ / "file") << "x";
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(ParseMountTest, ReadsLetterFolderAndOptions) {
  std::string error;
  // One text covers several rules: the letter is turned to upper case, the "/./" at the end is
  // dropped from the folder, and the options may follow in a row.
  std::optional<Mount> mount = ParseMount("d=" + folder_.string() + "/./,size=100,ro", &error);
  ASSERT_TRUE(mount) << error;
  EXPECT_EQ(mount->letter, 'D');
  EXPECT_EQ(mount->host_folder, folder_.string());
  EXPECT_EQ(mount->size_kb, 100u);
  EXPECT_TRUE(mount->read_only);

  mount = ParseMount("E=.", &error);
  ASSERT_TRUE(mount) << error;
  EXPECT_EQ(mount->host_folder, fs::current_path().string()) << "a relative folder is made absolute";
  EXPECT_EQ(mount->size_kb, std::nullopt);
  EXPECT_FALSE(mount->read_only);

  fs::create_directory(folder_ / "a,b");
  // The doubled comma belongs to the name, and the single one after it starts the options, so this
  // is the folder "a,b" with "ro".
  mount = ParseMount("F=" + folder_.string() + "/a,,b,ro", &error);
  ASSERT_TRUE(mount) << error;
  EXPECT_EQ(mount->host_folder, (folder_ / "a,b").string()) << ",, is a comma in the folder's name";
  EXPECT_TRUE(mount->read_only);
}

TEST_F(ParseMountTest, RefusesWithTheReason) {
  const std::string folder = folder_.string();
  // The reason is a piece the message must contain, often the faulty part of the text itself. The
  // size limit comes from counting bytes in 64 bits: 18014398509481984 KB is 2^54, and times 1024
  // that is 2^64, one more than fits. The last number is too large for 64 bits even before it is
  // multiplied.
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"1=" + folder, "drive letter"},
      {"D" + folder, "drive letter"},
      {"D=", "no folder"},
      {"D=" + folder + "/missing", "missing"},
      {"D=" + folder + "/file", "file"},
      {"D=" + folder + ",size=abc", "abc"},
      {"D=" + folder + ",size=", "size"},
      {"D=" + folder + ",fast", "fast"},
      {"D=" + folder + ",size=18014398509481984", "at most 18014398509481983 KB"},
      {"D=" + folder + ",size=99999999999999999999999", "at most"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ParseMount(c.text, &error), std::nullopt) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
  }
}

}  // namespace
}  // namespace pc
