// The JSON report against its schema (docs/report.schema.json, checked by python3-jsonschema),
// for jobs that copy, fail and are refused and for runs at the menu; the man page names every
// member the schema has.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Format;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY);
// Left unquoted, since it also begins the path that Slurp opens; the constants meant for the shell
// are quoted here once.
const std::string kSource = TRACKDUP_SOURCE_DIR;
const std::string kSchema = e2e::ShellQuote(kSource + "/docs/report.schema.json");
const std::string kChecker = "/usr/bin/python3 " + e2e::ShellQuote(kSource + "/tests/e2e/check_report.py");

class ReportSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = e2e::MakeFolder(); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // The braces make RunIn's redirections take in the whole line, so errors from the early commands
  // of a pipe are caught too.
  e2e::ProcessResult Run(const std::string& line) { return e2e::RunIn(folder_, "{ " + line + "; }"); }
  // The filter is quoted here, the report's name is not. With -r strings come without JSON quotes,
  // and each result ends in a newline that the expected texts must carry.
  std::string Jq(const std::string& report, const std::string& filter) {
    return Run("jq -r " + e2e::ShellQuote(filter) + " " + report).out;
  }
  std::string folder_;
};

TEST_F(ReportSchemaTest, ReportsOfEveryKindOfRunHoldToTheSchema) {
  fixtures::WriteRawImage(Path("src.img"), Format::k1440K);
  fixtures::FixtureOptions damage;
  damage.crc_errors = {{5, 1, 4}};
  fixtures::WriteImdImage(Path("bad.imd"), Format::k720K, damage);
  fixtures::WriteRawImage(Path("src12.img"), Format::k1200K);
  harness::PcHarness::WriteFile(Path("t144.img"), std::string(1474560, '\xE5'));
  ASSERT_EQ(Run(kBinary + " init --source A --target B --source-type Auto").exit_status, 0);
  // The source goes in by the script, so the report's facts before the run cover its disks too.
  const std::string copy_and_leave = harness::Answer("Start copy") + harness::Answer("Insert the source disk") +
                                     harness::Answer("Insert the target disk") +
                                     "expect \"Start copy\"\nkey esc\nexpect \"Press <Esc> to DOS\"\nkey esc\n";
  harness::PcHarness::WriteFile(Path("keys.txt"), "disk A: src.img,ro\n" + copy_and_leave);
  harness::PcHarness::WriteFile(Path("copy.txt"), copy_and_leave);
  struct Case {
    std::string name, args;
    int exit_status;
    std::string refused;  // "null" when the run started
  };
  const Case cases[] = {
      {"copy", "copy src.img new.img", 0, "null"},
      {"save", "save bad.imd bad.td", 1, "null"},
      {"restore", "restore bad.td back.imd", 1, "null"},
      {"refused job", "copy gone.img other.img", 2, "\"gone.img\" does not exist"},
      {"menu", "--script keys.txt --drive-b menu.img,new", 0, "null"},
      {"refused menu", "--drive-a gone.img", 2,
       "--drive-a: \"gone.img\" does not exist (for a new blank disk there, give \"gone.img,new\")"},
      // A job refuses such a target; at the menu the copy is made, and told.
      {"copy onto another format", "--script copy.txt --drive-a src12.img,ro --drive-b t144.img", 0, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = "report-" + std::to_string(&c - cases) + ".json";
    auto run = Run(kBinary + " " + c.args + " --screen none --report " + report);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    auto checked = Run(kChecker + " " + kSchema + " " + report);
    EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
    EXPECT_EQ(Jq(report, ".refused"), c.refused + "\n");
    EXPECT_EQ(Jq(report, ".command_line[1:] | join(\" \")"), c.args + " --screen none --report " + report + "\n");
    EXPECT_EQ(Jq(report, ".started <= .ended and .program == \"trackdup\" and .version == \"" TRACKDUP_VERSION "\""),
              "true\n");
  }
  // The copy: what the probe found, and each file before and after as sha256sum sees it.
  EXPECT_EQ(Jq("report-0.json", ".job | [.type, .type_found] | @tsv"), "Auto\t1.4M\n");
  const std::string digest = Run("sha256sum src.img | cut -c1-64").out;
  EXPECT_EQ(Jq("report-0.json", ".drives[] | .disks[] | [.path, .size_before, .sha256_before, .size_after, .sha256_after] | @tsv"),
            "src.img\t1474560\t" + digest.substr(0, 64) + "\t1474560\t" + digest + "new.img\t\t\t1474560\t" + digest);
  EXPECT_EQ(Jq("report-1.json", ".job.type_found + \" \" + (.totals.failed_tracks | length | tostring)"), "720K 1\n");
  EXPECT_EQ(Jq("report-2.json", ".job.type_found"), "720K\n");
  EXPECT_EQ(Jq("report-4.json", ".drives[0].disks[] | [.path, .size_before, .sha256_before] | @tsv"),
            "src.img\t1474560\t" + digest);
  EXPECT_EQ(Jq("report-3.json", "[.job.exit_status, (.drives | map(.disks | length) | add)] | @tsv"), "2\t0\n");
  EXPECT_EQ(Jq("report-6.json", ".totals.tracks_of_another_format | [length, .[0].sectors_written, .[0].track_sectors] | @tsv"),
            "160\t15\t18\n");
}

// A disk whose name is not UTF-8: the report holds to the schema, and each member naming it
// has the name's very bytes beside it.
TEST_F(ReportSchemaTest, NamesThatAreNotUtf8HaveTheirBytesBeside) {
  const std::string name = "caf\xe9.img";
  fixtures::WriteRawImage(Path(name), Format::k360K);
  auto run = Run(kBinary + " copy " + e2e::ShellQuote(name) + " new.img --screen none --report r.json");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  auto checked = Run(kChecker + " " + kSchema + " r.json");
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_EQ(Jq("r.json", ".job.source, .drives[0].disks[0].path"), "caf\xef\xbf\xbd.img\ncaf\xef\xbf\xbd.img\n");
  for (const char* bytes : {".job.source_base64", ".drives[0].disks[0].path_base64"})
    EXPECT_EQ(Run(std::string("jq -r ") + bytes + " r.json | base64 -d").out, name) << bytes;
  EXPECT_EQ(Jq("r.json", ".job.target_base64, .drives[1].disks[0].path_base64"), "null\nnull\n");
}

// Files two seconds old, the age from which a file's digest from before the run stands for
// it afterwards when nothing of it changed: the source's does, the rewritten target's not.
TEST_F(ReportSchemaTest, DigestsAfterTheRunAreThoseOfTheFilesThen) {
  fixtures::WriteRawImage(Path("src.img"), Format::k1440K);
  harness::PcHarness::WriteFile(Path("old.img"), std::string(1474560, '\xE5'));
  const std::string before = Run("sha256sum old.img | cut -c1-64").out;
  Run("sleep 2.1");
  auto run = Run(kBinary + " copy src.img old.img --screen none --report r.json");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string source = Run("sha256sum src.img | cut -c1-64").out;
  EXPECT_EQ(Run("sha256sum old.img | cut -c1-64").out, source);
  EXPECT_EQ(Jq("r.json", ".drives[] | .disks[] | [.path, .sha256_before, .sha256_after] | @tsv"),
            "src.img\t" + source.substr(0, 64) + "\t" + source + "old.img\t" + before.substr(0, 64) + "\t" + source);
}

// Each member of the schema is told in the man page's REPORT section.
TEST_F(ReportSchemaTest, TheManPageTellsEveryMemberOfTheSchema) {
  const std::string page = e2e::Slurp(kSource + "/docs/trackdup.1");
  // The search for the next heading starts one past begin, or it would find REPORT again. If
  // REPORT is the last section, end is npos and substr runs to the end of the page.
  const size_t begin = page.find("\n.SH REPORT\n"), end = page.find("\n.SH ", begin + 1);
  ASSERT_NE(begin, std::string::npos);
  const std::string section = page.substr(begin, end - begin);
  auto names = Run(kChecker + " --names " + kSchema);
  ASSERT_EQ(names.exit_status, 0) << names.err;
  std::istringstream lines(names.out);
  int told = 0;
  for (std::string name; std::getline(lines, name); ++told) {
    // Letters, digits and underscores around a name rule a match out, so "path" is not told by
    // "file_path". The name enters the pattern unescaped, so it must hold no regex characters.
    const std::regex word("(^|[^A-Za-z0-9_])" + name + "([^A-Za-z0-9_]|$)");
    EXPECT_TRUE(std::regex_search(section, word)) << name;
  }
  // Keeps the test from passing on an empty or short list of names, for which the loop would check
  // little or nothing.
  EXPECT_GT(told, 40);
}

}  // namespace
