/*
 * Puts a test's settings on C: before the program starts, builds the script lines that drive it,
 * and compares rows 24 and 25 of the screen with full 80-column text. ExpectPromptAfter joins
 * these steps: it runs a script from default settings and checks the question left showing.
 */
#include "support/dialog_runs.h"

#include <gtest/gtest.h>

namespace harness {

pc::RunResult RunFrom(PcHarness& h, const StartSettings& start) {
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), start.ConfigFile());
  return h.Run();
}

void RunFromUntilWaiting(PcHarness& h, const StartSettings& start) {
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), start.ConfigFile());
  h.RunUntilWaiting();
}

std::string Type(const std::string& text) {
  if (text.empty()) return "";
  std::string quoted;
  // The script holds the text between double quotes, so a quote or backslash inside gets a
  // backslash before it: C:\A is written C:\\A.
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return "type \"" + quoted + "\"\n";
}

std::string TypeLine(const std::string& text) { return Type(text) + "key enter\n"; }

const std::string kLeaveScript = "key esc\nexpect \"" + std::string(prompt::kLeavePrompt) + "\"\nkey esc\n";

// The text may be at most 80 bytes long, as the count of blanks is unsigned.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

void ExpectRowsCleared(const PcHarness& h, const std::string& help) {
  EXPECT_EQ(h.Row(24), std::string(80, ' '));
  EXPECT_EQ(h.Row(25), Padded("    " + help));
}

void ExpectPrompt(const PcHarness& h, const std::string& prompt) {
  EXPECT_EQ(h.Row(24), Padded("    " + prompt));
  EXPECT_EQ(h.Attribute(5, 24), attribute::kBlackOnCyan);
}

void ExpectPromptAfter(const std::string& keys, const std::string& prompt) {
  SCOPED_TRACE(keys);
  PcHarness h({.script = keys});
  RunFromUntilWaiting(h, {});
  ExpectPrompt(h, prompt);
}

}  // namespace harness
