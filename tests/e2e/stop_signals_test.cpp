// A finished copy survives whatever ends the process at the menu, in a real terminal: the
// terminal closed (SIGHUP), SIGTERM, SIGINT, SIGQUIT, even SIGKILL. The target is complete,
// no temporary file is left, and but for SIGKILL the terminal is given back and D: removed.
// Meanwhile the image is the running process's alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "process_helpers.h"
#include "support/copier.h"
#include "support/disk_fixtures.h"
#include "support/pc_harness.h"
#include "tmux_session.h"

namespace {

using harness::PcHarness;

bool Gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  stat >> pid_field >> name >> state;
  return state == "Z";  // ended, and not yet reaped by whoever adopted it
}

struct Case {
  const char* name;
  int signal_number;  // 0: the terminal is closed
};

TEST(StopSignals, CopyAtTheMenuSurvivesTheEndOfTheProcess) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const Case cases[] = {{"hangup", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT},
                        {"SIGKILL", SIGKILL}};
  struct Run {
    const Case* c;
    std::string folder;
    std::unique_ptr<e2e::TmuxSession> session;
  };
  std::vector<Run> runs;
  // All at once: each copy takes its second in its own terminal.
  for (const Case& c : cases) {
    Run run{&c, e2e::MakeFolder(), nullptr};
    std::filesystem::create_directory(run.folder + "/tmp");
    fixtures::WriteRawImage(run.folder + "/source.img", fixtures::Format::k1440K);
    PcHarness::WriteFile(run.folder + "/TRDUP.CFG",
                         harness::StartSettings{.target_drive = 'B', .source_type = "Auto", .target_type = "1.4M"}
                             .ConfigFile());
    std::string program = "echo $$ >pid; exec " + e2e::ShellQuote(TRACKDUP_BINARY) +
                          " --drive-a source.img --drive-b copy.img,new";
    run.session = std::make_unique<e2e::TmuxSession>(
        "cd " + e2e::ShellQuote(run.folder) + " && TMPDIR=" + e2e::ShellQuote(run.folder + "/tmp") + " sh -c " +
        e2e::ShellQuote(program) + "; echo \"exit status $?\"; stty -a | grep -q ' icanon' && echo terminal cooked;" +
        " sleep 60");
    ASSERT_TRUE(run.session->started());
    runs.push_back(std::move(run));
  }
  for (const char* prompt :
       {"Start copy", "Insert the source disk and press a key", "Insert the target disk and press a key"}) {
    for (Run& run : runs) {
      ASSERT_TRUE(run.session->WaitFor(prompt)) << run.c->name << "\n" << run.session->Capture();
      run.session->SendKeys("Enter");
    }
  }
  // Back at the menu after the copy, the program waits for a key.
  for (Run& run : runs) ASSERT_TRUE(run.session->WaitFor("Start copy")) << run.c->name << "\n" << run.session->Capture();
  // The copy is saved at that wait; the rename puts it there whole, so its size tells.
  for (Run& run : runs) {
    const std::string copy = run.folder + "/copy.img";
    for (int tenth = 0; tenth < 200 && !(std::filesystem::exists(copy) && std::filesystem::file_size(copy) == 1474560);
         ++tenth)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // While one holds its copy, a second process that would write it is turned away.
  e2e::ProcessResult second =
      e2e::RunIn(runs.front().folder, e2e::ShellQuote(TRACKDUP_BINARY) + " --screen none --drive-b copy.img");
  EXPECT_EQ(second.exit_status, 2);
  EXPECT_NE(second.err.find("\"copy.img\" is in use"), std::string::npos) << second.err;
  for (Run& run : runs) {
    SCOPED_TRACE(run.c->name);
    pid_t pid = std::stoi(PcHarness::ReadFile(run.folder + "/pid"));
    if (run.c->signal_number == 0) {
      run.session->Close();
    } else {
      kill(pid, run.c->signal_number);
    }
    for (int tenth = 0; tenth < 100 && !Gone(pid); ++tenth) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Gone(pid));
    if (run.c->signal_number != 0) {
      EXPECT_TRUE(run.session->WaitFor("exit status " + std::to_string(128 + run.c->signal_number)))
          << run.session->Capture();
    }
    if (run.c->signal_number != 0 && run.c->signal_number != SIGKILL) {
      EXPECT_TRUE(run.session->WaitFor("terminal cooked")) << run.session->Capture();
      EXPECT_EQ(run.session->Query("#{cursor_flag}"), "1\n") << "the cursor shows again";
    }
    const std::string copy = PcHarness::ReadFile(run.folder + "/copy.img");
    EXPECT_TRUE(copy == PcHarness::ReadFile(run.folder + "/source.img")) << "a copy of " << copy.size() << " bytes";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(run.folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TRDUP.CFG", "copy.img", "pid", "source.img", "tmp"}));
    if (run.c->signal_number != SIGKILL) {
      EXPECT_TRUE(std::filesystem::is_empty(run.folder + "/tmp")) << "the private D: folder is removed";
    }
    std::filesystem::remove_all(run.folder);
  }
}

}  // namespace
