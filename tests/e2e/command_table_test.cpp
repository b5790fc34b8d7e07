// The command table is the one list of commands: each word starts its own row's run, its
// usage names it as the row spells it, the list a mistyped word is matched against holds it,
// and the man page's synopsis shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "app/commands.h"
#include "process_helpers.h"

namespace {

const std::string kBinary = e2e::ShellQuote(TRACKDUP_BINARY) + " ";

std::string Spelled(const app::Command& command) {
  return std::string(command.word) + (command.operands.empty() ? "" : " " + std::string(command.operands));
}

TEST(CommandTable, EachWordIsOneRowWhoseRunAndUsageAgree) {
  const app::CommandTable table = app::Commands();
  const std::string run_usage = app::CommandFor(table, {}).usage(table);
  const std::vector<std::string> words = app::CommandWords(table);
  std::set<std::string_view> seen;
  ASSERT_TRUE(app::CommandFor(table, {}).word.empty()) << "no word runs the copier at its menu";
  for (const app::Command& command : table) {
    if (command.word.empty()) continue;
    SCOPED_TRACE(std::string(command.word));
    EXPECT_TRUE(seen.insert(command.word).second) << "one row a word";
    EXPECT_EQ(app::CommandNamed(table, command.word), &command);
    EXPECT_EQ(&app::CommandFor(table, {std::string(command.word), "--help"}), &command);
    EXPECT_NE(std::find(words.begin(), words.end(), command.word), words.end());
    EXPECT_NE(run_usage.find(Spelled(command)), std::string::npos) << run_usage;
    // The binary runs the row's own runner: its help is the row's usage.
    e2e::ProcessResult help = e2e::RunIn(".", kBinary + std::string(command.word) + " --help");
    EXPECT_EQ(help.exit_status, 0) << help.err;
    EXPECT_EQ(help.out, command.usage(table));
  }
  EXPECT_EQ(seen.size(), words.size()) << "no word but the rows'";
  EXPECT_EQ(app::CommandNamed(table, "menu"), nullptr);
  EXPECT_EQ(app::CommandNamed(table, ""), nullptr) << "the menu run has no word";
}

// The usage's synopsis joins the rows of one family and one set of options on a line, in
// the order of the first of them; a row of the same shape as the disk tools' joins theirs.
TEST(CommandTable, TheSynopsisJoinsRowsThatShareTheirOptions) {
  EXPECT_EQ(app::CommandSynopsis(app::Commands(), "> ", ". "),
            "> trackdup copy SRC DST | save SRC FILE.TD | restore FILE.TD DST | init\n"
            "           [options]\n"
            ". trackdup info IMAGE... | compare A B   [--json]\n"
            ". trackdup rescue SRC IMAGE [options]\n");
  using Family = app::Command::Family;
  const app::Command rows[] = {
      {"", "[PROGRAM ARGS]", "", Family::kCopier, nullptr, nullptr},
      {"info", "IMAGE...", "[--json]", Family::kDiskTool, nullptr, nullptr},
      {"copy", "SRC DST", "[options]", Family::kCopier, nullptr, nullptr},
      {"compare", "A B", "[--json]", Family::kDiskTool, nullptr, nullptr},
      {"rescue", "SRC IMAGE", "[options]", Family::kDiskTool, nullptr, nullptr},
  };
  EXPECT_EQ(app::CommandSynopsis(rows, "", "  "),
            "trackdup info IMAGE... | compare A B   [--json]\n"
            "  trackdup copy SRC DST [options]\n"
            "  trackdup rescue SRC IMAGE [options]\n");
  EXPECT_EQ(app::CommandSynopsis(rows, "", "", [](const app::Command& c) { return c.word == "compare"; }),
            "trackdup compare A B [--json]\n");
  EXPECT_EQ(app::CommandWords(rows), (std::vector<std::string>{"info", "copy", "compare", "rescue"}));
  EXPECT_EQ(&app::CommandFor(rows, {"rescue"}), &rows[4]);
  EXPECT_EQ(&app::CommandFor(rows, {"-h"}), &rows[0]);
}

std::string ManPageSynopsis() {
  std::ifstream file(std::string(TRACKDUP_SOURCE_DIR) + "/docs/trackdup.1");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t begin = text.find(".SH SYNOPSIS");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find(".SH ", begin + 1) - begin);
}

// Each row's word and operands stand in the man page's synopsis.
TEST(CommandTable, TheManPageSynopsisShowsEveryRow) {
  const std::string synopsis = ManPageSynopsis();
  ASSERT_FALSE(synopsis.empty());
  for (const app::Command& command : app::Commands()) {
    SCOPED_TRACE(std::string(command.word));
    if (!command.word.empty()) {
      const std::string word(command.word);
      EXPECT_TRUE(synopsis.find(".B trackdup " + word + "\n") != std::string::npos ||
                  synopsis.find(".B " + word + "\n") != std::string::npos)
          << synopsis;
    }
    // Each operand, without the brackets and dots the synopsis marks up its own way.
    std::string operands(command.operands);
    for (char mark : {'[', ']'}) std::erase(operands, mark);
    for (size_t dots; (dots = operands.find("...")) != std::string::npos;) operands.erase(dots, 3);
    for (size_t at = 0; at < operands.size();) {
      const size_t end = std::min(operands.find(' ', at), operands.size());
      const std::string operand = operands.substr(at, end - at);
      if (operand != "--" && !operand.empty()) {
        EXPECT_NE(synopsis.find(operand), std::string::npos) << operand;
      }
      at = end + 1;
    }
  }
}

}  // namespace
