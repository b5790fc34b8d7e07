// The command as a Unix tool among others: host files that are no files are refused at
// once, `-` is a stream, a write to a full or closed standard output fails the run, and
// what a job says of its end and its progress.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Format;
using harness::PcHarness;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

size_t Count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

class StreamsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = e2e::MakeFolder();
    fixtures::WriteRawImage(Path("a.img"), Format::k1440K);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // A line of its own shell, so that its pipes and redirections stand; bounded, so that a
  // hang fails the test instead of stopping the suite.
  e2e::ProcessResult Run(const std::string& line) {
    return e2e::RunIn(folder_, "timeout 60 bash -c " + e2e::ShellQuote("set -o pipefail; " + line));
  }
  std::string folder_;
};

// A FIFO, a device, a file of /proc or one larger than any diskette: each is a message and
// exit 2 at once, before a byte is read (no hang on the FIFO, no abort, no gigabytes).
TEST_F(StreamsTest, HostFilesThatAreNoFilesAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Path("zero.img"));
  fs::create_symlink("/proc/self/mem", Path("mem.img"));
  { std::ofstream(Path("sparse.img")); }
  fs::resize_file(Path("sparse.img"), 2ull << 30);
  PcHarness::WriteFile(Path("keys.txt"), "expect \"Start copy\"\n");
  struct Case {
    std::string settings_link;  // what TRDUP.CFG is a link to, if anything
    std::string args, says;
  };
  const Case cases[] = {
      {"fifo", "--screen none --script keys.txt", "settings file \"./TRDUP.CFG\" is a FIFO (a pipe), not a file"},
      {"/dev/zero", "--screen none --script keys.txt", "settings file \"./TRDUP.CFG\" is a character device"},
      {"/proc/self/mem", "--screen none --script keys.txt", "settings file \"./TRDUP.CFG\" cannot be read"},
      {"", "--screen none --script fifo", "--script: \"fifo\" is a FIFO (a pipe), not a file"},
      {"", "info fifo", "\"fifo\" is a FIFO (a pipe), not a file"},
      {"", "info zero.img", "\"zero.img\" is a character device, not a file"},
      {"", "info sparse.img", "\"sparse.img\" is larger than 8388608 bytes"},
      {"", "copy sparse.img new.img", "its 2147483648 bytes are more than any diskette holds"},
      {"", "save fifo new.td", "\"fifo\""},
      {"", "copy mem.img new.img", "mem.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.settings_link);
    fs::remove(Path("TRDUP.CFG"));
    if (!c.settings_link.empty()) fs::create_symlink(c.settings_link == "fifo" ? Path("fifo") : c.settings_link, Path("TRDUP.CFG"));
    auto result = Run(kBinary + c.args);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(Path("new.img")) || fs::exists(Path("new.td")));
  }
}

// - is standard input or output: the image through a pipe, never a file named -.
TEST_F(StreamsTest, MinusIsStandardInputOrOutput) {
  ASSERT_EQ(Run(kBinary + "save a.img a.td -q").exit_status, 0);
  const std::string image = e2e::Slurp(Path("a.img")), td = e2e::Slurp(Path("a.td"));
  struct Case {
    std::string line, out;  // `out`: what reaches the file at the pipe's end
  };
  const Case cases[] = {
      {kBinary + "save a.img - | cat > piped.img", td},
      {kBinary + "copy a.img - | cat > piped.img", image},
      {"cat a.img | " + kBinary + "copy - piped.img", image},
      {"cat a.td | " + kBinary + "restore - piped.img", image},
      {"cat a.img | " + kBinary + "save - - | cat > piped.img", td},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(Path("piped.img"));
    auto result = Run(c.line);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(e2e::Slurp(Path("piped.img")) == c.out) << "the stream is the image";
    EXPECT_FALSE(fs::exists(Path("-")));
  }
  auto both = Run(kBinary + "copy a.img - --report - > out");
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_NE(both.err.find("DST - and --report - both take standard output"), std::string::npos) << both.err;
  auto big = Run("head -c 9000000 /dev/zero | " + kBinary + "copy - new.img");
  EXPECT_EQ(big.exit_status, 2);
  EXPECT_NE(big.err.find("standard input holds more than"), std::string::npos) << big.err;
}

// A write to standard output that fails (a full disk, a closed descriptor) is one message
// and exit 2, whichever output it was.
TEST_F(StreamsTest, AFailedWriteToStandardOutputFailsTheRunOnce) {
  const std::string lines[] = {
      "info a.img > /dev/full",
      "info a.img >&-",
      "info --json a.img > /dev/full",
      "copy a.img new1.img > /dev/full",
      "copy a.img new2.img --report - > /dev/full",
      "copy a.img - > /dev/full",
      "--help > /dev/full",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    auto result = Run(kBinary + line);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_EQ(Count(result.err, "write error on standard output"), 1u) << result.err;
    EXPECT_EQ(result.err.find("cannot write"), std::string::npos) << result.err;
  }
  // With standard output closed, the file the job opens first does not take its place.
  fs::remove(Path("new1.img"));
  auto closed = Run(kBinary + "copy a.img new1.img >&-");
  EXPECT_EQ(closed.exit_status, 2) << closed.err;
  EXPECT_EQ(e2e::Slurp(Path("new1.img")), e2e::Slurp(Path("a.img")));
}

// The total is the tracks the copier's probe will move: a 1.44M image of 40 cylinders is
// read as 80 cylinders (the last 40 unformatted), not counted past its total.
TEST_F(StreamsTest, TheProgressTotalIsTheTracksTheCopierReads) {
  fixtures::FixtureOptions short_disk;
  short_disk.cylinders = 40;
  fixtures::WriteImdImage(Path("short.imd"), Format::k1440K, short_disk);
  auto result = Run(kBinary + "save short.imd short.td --screen none");
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.err.find("reading: cylinder 79, 160 of 160 tracks, 80 bad"), std::string::npos) << result.err;
}

// A job that ends with 1 says why on stderr in one line, with -q too.
TEST_F(StreamsTest, AJobThatFailsSaysWhyEvenWhenQuiet) {
  fixtures::FixtureOptions damage;
  damage.crc_errors = {{5, 1, 4}, {9, 0, 2}};
  fixtures::WriteImdImage(Path("bad.imd"), Format::k1440K, damage);
  auto result = Run(kBinary + "copy -q bad.imd new.img --screen none");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "trackdup: 2 tracks failed, the first A: 5/1: 10h CRC error (read)\n");
}

// On a terminal that terminfo cannot draw on, a job runs as it does into a file: with the
// progress line and no screen.
TEST_F(StreamsTest, AJobOnADumbTerminalRunsWithoutAScreen) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::TmuxSession session("cd " + e2e::ShellQuote(folder_) + " && TERM=dumb " + kBinary +
                           "copy a.img new.img; echo \"exit status $?\"; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("exit status 0")) << session.Capture();
  EXPECT_NE(session.Capture().find("read 160, written 160"), std::string::npos) << session.Capture();
  EXPECT_NE(session.Capture().find("writing: cylinder 79, 160 of 160 tracks, 0 bad\n"), std::string::npos)
      << "plain lines, which a dumb terminal shows as they are\n" << session.Capture();
  EXPECT_EQ(e2e::Slurp(Path("new.img")), e2e::Slurp(Path("a.img")));
}

}  // namespace
