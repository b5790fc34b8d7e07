/*
 * Turns a PcSetup into a running emulated PC and lets a test question its screen afterwards. The
 * constructor makes the host folders behind C: and D:, which last as long as the harness, while
 * each run drops the previous PC and builds a new one over the same folders. Files therefore carry
 * over from run to run, but memory, request counts and the screen do not. The screen queries read
 * the PC that the last run left in pc_, so a run must come before them.
 */
#include "support/pc_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc_common/cp437.h"
#include "support/copier.h"
#include "shell/trackdup_main.h"

namespace harness {

namespace {
// mkdtemp writes the unique letters over the six X's in the string's own buffer, so the returned
// string is the real path. A failure is recorded without ending the test.
std::string MakeTempFolder(const char* tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string("trackdup-test-") + tag + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temp folder";
  return pattern;
}
}  // namespace

PcHarness::PcHarness(PcSetup setup)
    : setup_(std::move(setup)), c_folder_(MakeTempFolder("c")), d_folder_(MakeTempFolder("d")) {
  if (setup_.write_config) WriteFile(CPath("TRDUP.CFG"), DefaultConfigFile());
}

PcHarness::~PcHarness() {
  // The PC has its mounts and disk images in these folders, so it goes before they are removed.
  pc_.reset();
  // The error_code overloads keep a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(c_folder_, ignored);
  std::filesystem::remove_all(d_folder_, ignored);
}

std::string PcHarness::CPath(const std::string& name) const { return c_folder_ + "/" + name; }
std::string PcHarness::DPath(const std::string& name) const { return d_folder_ + "/" + name; }

void PcHarness::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string PcHarness::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool PcHarness::Exists(const std::string& path) { return std::filesystem::exists(path); }

std::set<std::string> PcHarness::CFiles() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(c_folder_)) names.insert(entry.path().filename());
  return names;
}

pc::RunResult PcHarness::Run(const std::vector<std::string>& args, bool allow_script_failure) {
  return RunProgram(TrackdupMain, args, allow_script_failure);
}

pc::RunResult PcHarness::RunProgram(const pc::EmulatedPc::Program& program, const std::vector<std::string>& args,
                                    bool allow_script_failure) {
  // The old PC is gone before a new one opens the same images. The early returns below therefore
  // leave pc_ null.
  pc_.reset();
  pc::PcOptions options;
  options.free_memory = setup_.free_memory;
  options.ems_pages = setup_.ems_pages;
  options.ems_frame_segment = setup_.ems_frame_segment;
  options.virtual_clock = setup_.clock;
  options.drive_speed = setup_.drive_speed;
  std::string error;
  // The option texts bring their own comma: ",size=100" gives "D=<folder>,size=100".
  std::vector<std::string> mounts = {"C=" + c_folder_ + setup_.c_options, "D=" + d_folder_ + setup_.d_options};
  mounts.insert(mounts.end(), setup_.extra_mounts.begin(), setup_.extra_mounts.end());
  for (const std::string& text : mounts) {
    auto mount = pc::ParseMount(text, &error);
    if (!mount) {
      ADD_FAILURE() << "bad mount " << text << ": " << error;
      return {};
    }
    options.mounts.push_back(*mount);
  }
  for (int drive = 0; drive < 2; ++drive) {
    for (std::string text : drive == 0 ? setup_.drive_a : setup_.drive_b) {
      // CPath only puts the folder in front, so options survive: "target.imd,new" becomes "<C:
      // folder>/target.imd,new".
      if (!text.empty() && text[0] != '/') text = CPath(text);
      auto disk = pc::ParseDiskSpec(text, &error);
      if (!disk) {
        ADD_FAILURE() << "bad disk " << text << ": " << error;
        return {};
      }
      (drive == 0 ? options.drive_a : options.drive_b).push_back(*disk);
    }
  }
  auto steps = pc::ParseScript(setup_.script, &error);
  if (!steps) {
    ADD_FAILURE() << "bad script: " << error;
    return {};
  }
  options.script = std::move(*steps);
  pc_ = pc::EmulatedPc::Create(std::move(options), &error);
  if (!pc_) {
    ADD_FAILURE() << "the PC does not start: " << error;
    return {};
  }
  pc::RunResult result = pc_->Run(program, args);
  if (result.script_failed && !allow_script_failure) {
    ADD_FAILURE() << "script failed: " << result.failure << "\n" << Dump();
  }
  // A fault is reported apart from a script failure; with allow_script_failure the caller has to
  // look at both in the result.
  if (!result.fault.empty() && !allow_script_failure) ADD_FAILURE() << "the PC stopped the program: " << result.fault;
  return result;
}

// The program ignores the argument list it is handed, which is empty on this path, and uses the
// captured one.
void PcHarness::RunUntilWaiting(const std::vector<std::string>& args) {
  RunProgramUntilWaiting([&](const std::vector<std::string>&) { return TrackdupMain(args); });
}

// The awaited end is itself a script failure, so RunProgram is told to tolerate it and the
// failure's wording decides. An expectation that is never met has other words and fails here.
void PcHarness::RunProgramUntilWaiting(const pc::EmulatedPc::Program& program) {
  pc::RunResult result = RunProgram(program, {}, true);
  EXPECT_TRUE(result.script_failed && result.failure.find("script has ended") != std::string::npos)
      << "the program did not stop at a key wait: " << result.failure << "\n" << Dump();
}

// Columns count from 1 and stop at 80, so Text(79, 1, 5) gives two cells. A cell outside ASCII
// takes several bytes of the result.
std::string PcHarness::Text(int column, int row, int length) const {
  std::string text;
  for (int c = column; c < column + length && c <= 80; ++c) text += pc::Cp437ToUtf8(pc_->video().CellCharacter(c, row));
  return text;
}

std::string PcHarness::Row(int row) const { return pc_->video().RowText(row); }
uint8_t PcHarness::Attribute(int column, int row) const { return pc_->video().CellAttribute(column, row); }

std::string PcHarness::Dump() const {
  std::string out = "+--------------------------------------------------------------------------------+\n";
  for (int row = 1; row <= 25; ++row) out.append("|").append(pc_->video().RowText(row)).append("|\n");
  return out + "+--------------------------------------------------------------------------------+\n";
}

}  // namespace harness
