// The habits a shell user brings: help that fits a terminal, long options shortened as
// getopt_long takes them, completion in bash, and Ctrl-C that stops a one-line command.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/commands.h"
#include "process_helpers.h"
#include "support/disk_fixtures.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Every command's usage, and the run's, within 80 columns.
TEST(ShellHabits, EveryUsageFitsEightyColumns) {
  const app::CommandTable table = app::Commands();
  for (const app::Command& command : table) {
    std::istringstream usage(command.usage(table));
    for (std::string line; std::getline(usage, line);)
      EXPECT_LE(line.size(), 80u) << (command.word.empty() ? "the run" : command.word) << ": " << line;
  }
}

// A prefix that one long option begins with is that option; one that several begin with,
// or none, is refused with the options meant.
TEST(ShellHabits, LongOptionsTakeUniquePrefixes) {
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"--vers", 0, "trackdup " TRACKDUP_VERSION "\n", ""},
      {"copy --vers", 0, "trackdup " TRACKDUP_VERSION "\n", ""},
      {"info --js --he", 0, "usage: trackdup info", ""},
      {"--dr x.img", 2, "", "trackdup: --dr is short for more than one option: --drive-a, --drive-b or --drive-speed\n"},
      {"--drvie-a x.img", 2, "", "trackdup: unknown option --drvie-a (did you mean --drive-a?)\n"},
      {"copy --qiet a b", 2, "", "trackdup: unknown option --qiet (did you mean --quiet?)\n"},
      {"copy --drive-b=x a b", 2, "", "--drive-b is not for a job"},
  };
  const std::string folder = e2e::MakeFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto result = e2e::RunIn(folder, kBinary + c.args);
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
  fs::remove_all(folder);
}

// The package's completion, sourced in bash as bash-completion loads it, with the built
// program first on PATH: the words are the program's own.
TEST(ShellHabits, BashCompletesTheProgramsOwnWords) {
  const std::string loader = "/usr/share/bash-completion/bash_completion";
  if (!fs::exists(loader)) GTEST_SKIP() << "bash-completion is not installed";
  const std::string folder = e2e::MakeFolder();
  fixtures::WriteRawImage(folder + "/disk.img", fixtures::Format::k360K);
  struct Case {
    std::string line, completions;  // the words typed, the last one being completed
  };
  const Case cases[] = {
      {"trackdup re", "restore rescue"},
      {"trackdup copy --ty", "--type"},
      {"trackdup copy --type 1", "1.2M 1.4M"},
      {"trackdup init --source-type 7", "720K"},
      {"trackdup save --format e", "edsk"},
      {"trackdup copy --format = r", "raw"},
      {"trackdup copy disk.img new.img,format = i", "imd"},
      {"trackdup --drive-", "--drive-a --drive-b --drive-speed"},
      {"trackdup info --", "--json --help"},
      {"trackdup info di", "disk.img"},
      {"trackdup copy disk.img --q", "--quiet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string script =
        ". " + loader + " && . " + e2e::ShellQuote(TRACKDUP_SOURCE_DIR "/packaging/trackdup.bash-completion") +
        " && PATH=" + e2e::ShellQuote(fs::path(TRACKDUP_BINARY).parent_path().string()) + ":$PATH" +
        " && COMP_WORDS=(" + c.line + (c.line.back() == ' ' ? "''" : "") + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1))" +
        " && COMP_LINE=" + e2e::ShellQuote(c.line) + " && COMP_POINT=${#COMP_LINE}" +
        " && complete -p trackdup >/dev/null && _trackdup trackdup && echo \"${COMPREPLY[*]}\"";
    auto result = e2e::RunIn(folder, "bash -c " + e2e::ShellQuote(script));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, c.completions + "\n") << result.err;
  }
  fs::remove_all(folder);
}

// Ctrl-C stops a job on a terminal as SIGINT does (130, the disks saved); at the menu it
// stays the copier's Ctrl-Break, which the menu ignores.
TEST(ShellHabits, CtrlCStopsAJobButNotTheMenu) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string folder = e2e::MakeFolder();
  fixtures::WriteRawImage(folder + "/src.img", fixtures::Format::k1440K);
  const std::string in_folder = "cd " + e2e::ShellQuote(folder) + " && ";
  {
    e2e::TmuxSession job(in_folder + kBinary + "copy --drive-speed authentic --clock host src.img new.img; "
                                               "echo \"exit status $?\"; sleep 60");
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.WaitFor("Press <ESC> to abort.")) << job.Capture();
    job.SendKeys("C-c");
    EXPECT_TRUE(job.WaitFor("exit status 130")) << job.Capture();
    EXPECT_NE(job.Capture().find("ended by Interrupt"), std::string::npos) << job.Capture();
  }
  {
    e2e::TmuxSession menu(in_folder + kBinary + "init && " + kBinary + "; echo \"exit status $?\"; sleep 60");
    ASSERT_TRUE(menu.started());
    ASSERT_TRUE(menu.WaitFor("Start copy")) << menu.Capture();
    menu.SendKeys("C-c");
    menu.SendKeys("Escape");
    ASSERT_TRUE(menu.WaitFor("Press <Esc> to DOS")) << menu.Capture();
    menu.SendKeys("Escape");
    EXPECT_TRUE(menu.WaitFor("exit status 0")) << menu.Capture();
  }
  fs::remove_all(folder);
}

}  // namespace
