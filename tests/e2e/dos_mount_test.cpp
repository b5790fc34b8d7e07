// The built program saving a disk to an image file and restoring one, where the file's DOS
// name leads through host links or to a file that another process writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "pc/services/dos_files.h"
#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunIn;
using e2e::ShellQuote;

// Runs the built program on scripted copies between drive A: and DOS file names, then checks what
// reached the host's folders. Each copy writes a settings file and a key script into folder/c,
// starts the program there and hands back its exit status and error text. One test plants links
// and compares the outside folder before and after; the other keeps a file open through a DOS file
// service in the test's own process while the program tries to save onto it.
const std::string kBinary = ShellQuote(TRACKDUP_BINARY);

// C: is folder/c with a 360K disk in drive A:; folder/outside is what no DOS name may reach.
class DosMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = e2e::MakeFolder();
    for (const char* sub : {"c/SUB", "e", "outside"}) fs::create_directories(fs::path(folder_) / sub);
    fixtures::WriteRawImage(Path("c/a.img"), fixtures::Format::k360K);
    // This file has to exist, or the restore through the link would fail for a missing file and
    // prove nothing about the link.
    harness::PcHarness::WriteFile(Path("outside/SECRET.TD"), "secret");
    harness::PcHarness::WriteFile(Path("outside/V.TD"), "outside file");
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // The outside folder's files and their contents.
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Path("outside")))
      files[entry.path().filename().string()] = harness::PcHarness::ReadFile(entry.path().string());
    return files;
  }

  // Copy from `source` to `target` (A or a DOS file name), waiting for the message `shown`
  // (none: the copy goes through), then leaving.
  e2e::ProcessResult Copy(const std::string& source, const std::string& target, const std::string& shown,
                          const std::string& options = "") {
    // Only the exact source "A" means a save. Any other source is a DOS name to restore from, and
    // F takes the file's side: Copy("A", "C:\\V.TD", ...) gives source A, target F and target_file
    // C:\V.TD.
    const bool save = source == "A";
    harness::StartSettings settings{.source_drive = save ? 'A' : 'F', .target_drive = save ? 'F' : 'A',
                                    .source_type = "360K", .target_type = "360K", .end_track = 39};
    if (save) {
      settings.target_file = target;
    } else {
      settings.source_file = source;
    }
    harness::PcHarness::WriteFile(Path("c/TRDUP.CFG"), settings.ConfigFile());
    // The script answers each message in turn, then waits for the menu again and leaves with two
    // Esc keys, so a refused copy also ends with exit status 0.
    harness::PcHarness::WriteFile(Path("c/keys.txt"),
                                  harness::Answer("Start copy") +
                                      harness::Answer(std::string("Insert the ") + (save ? "source" : "target") + " disk") +
                                      (shown.empty() ? "" : harness::Answer(shown)) +
                                      "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n");
    return RunIn(Path("c"), kBinary + " --screen none --drive-a a.img --script keys.txt " + options);
  }

  std::string folder_;
};

TEST_F(DosMountTest, NoLinkReachesOutsideTheMountAndALinkInsideWorks) {
  const std::string outside = Path("outside");
  // A relative target resolves from the link's own folder: c/SUB/UP climbs two levels to reach
  // outside. CHAIN.TD gets there through V.TD, and INSIDE.TD names a file that does not exist yet.
  for (auto [link, target] : std::initializer_list<std::pair<const char*, std::string>>{
           {"c/FOLDER", outside},
           {"c/V.TD", outside + "/V.TD"},
           {"c/CHAIN.TD", "V.TD"},
           {"c/SUB/UP", "../../outside"},
           {"e/BIG.TD", outside + "/V.TD"},
           {"c/INSIDE.TD", "SUB/REAL.TD"}})
    fs::create_symlink(target, Path(link));
  const std::string e_mount = "--mount " + ShellQuote("E=" + Path("e") + ",size=100");
  struct Case {
    std::string source, target, shown, options = "";
  } cases[] = {
      {"C:\\FOLDER\\SECRET.TD", "A", "Can't open source file!"},
      {"A", "C:\\FOLDER\\NEW.TD", "Can't create image file!"},
      {"A", "C:\\V.TD", "Can't create image file!"},
      {"A", "C:\\CHAIN.TD", "Can't create image file!"},
      {"A", "C:\\SUB\\UP\\NEW.TD", "Can't create image file!"},
      {"A", "E:\\BIG.TD", "Can't create image file!", e_mount},
  };
  const auto before = Outside();
  for (const Case& c : cases) {
    auto result = Copy(c.source, c.target, c.shown, c.options);
    EXPECT_EQ(result.exit_status, 0) << c.source << " -> " << c.target << ": " << result.err;
  }
  // Names and contents are both compared, so a file added, removed or overwritten outside fails
  // here.
  EXPECT_EQ(Outside(), before);

  auto result = Copy("A", "C:\\INSIDE.TD", "");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // A 360K disk holds 40 x 2 x 9 x 512 = 368640 bytes, so the saved file must be larger than that.
  EXPECT_GT(fs::file_size(Path("c/SUB/REAL.TD")), fixtures::GeometryOf(fixtures::Format::k360K).RawBytes());
  EXPECT_TRUE(fs::is_symlink(Path("c/INSIDE.TD")));
}

TEST_F(DosMountTest, ASecondProcessCannotWriteTheImageFileTheFirstWrites) {
  std::string error;
  std::optional<pc::Mount> c = pc::ParseMount("C=" + Path("c"), &error);
  ASSERT_TRUE(c) << error;
  pc::Memory memory;
  pc::DosFiles first(memory, {*c}, 'C');  // the first process's PC, writing C:\FLOPPY.TD
  const std::string name = "C:\\FLOPPY.TD", records = "first copy's records";
  // The extra byte is the terminating zero that ends a DOS file name.
  memory.Write(0, name.data(), name.size() + 1);
  memory.Write(0x1000, records.data(), records.size());
  pc::Registers create;
  create.ax = 0x3C00;
  ASSERT_TRUE(first.Interrupt21(create));
  ASSERT_FALSE(create.carry()) << "error " << create.ax;
  pc::Registers write;
  write.set_ah(0x40);
  // A successful create returns the file handle in AX, and the write takes it in BX.
  write.bx = create.ax;
  write.cx = static_cast<uint16_t>(records.size());
  write.dx = 0x1000;
  ASSERT_TRUE(first.Interrupt21(write));
  ASSERT_EQ(write.ax, records.size());

  // The first handle is still open here, which is what the refusal depends on.
  auto result = Copy("A", name, "Can't create image file!");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(harness::PcHarness::ReadFile(Path("c/FLOPPY.TD")), records);
}

}  // namespace
