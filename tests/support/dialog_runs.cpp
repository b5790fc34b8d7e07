#include "support/dialog_runs.h"

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "shell/trackdup_main.h"

namespace harness {

std::string StartSettings::ConfigFile() const {
  auto two_digits = [](int value) { return std::string{char('0' + value / 10), char('0' + value % 10)}; };
  std::string text;
  for (const std::string& line : {std::string(1, source_drive), std::string(1, target_drive), source_type, target_type,
                                  verify, sides, temp_path, source_file, target_file, two_digits(start_track),
                                  two_digits(end_track)}) {
    text += line + "\r\n";
  }
  return text;
}

namespace {
// TEMPORARY while the settings file is not read yet: the run starts from the same values.
pc::Machine::Program StartingFrom(const StartSettings& start) {
  return [start](const std::vector<std::string>& args) {
    CopySettings.SourceDrive = start.source_drive;
    CopySettings.TargetDrive = start.target_drive;
    CopySettings.SourceType = start.source_type;
    CopySettings.TargetType = start.target_type;
    CopySettings.Verify = start.verify;
    CopySettings.Sides = start.sides;
    CopySettings.TempPath = start.temp_path;
    CopySettings.SourceFile = start.source_file;
    CopySettings.TargetFile = start.target_file;
    CopySettings.StartTrack = static_cast<int16_t>(start.start_track);
    CopySettings.EndTrack = static_cast<int16_t>(start.end_track);
    CopySettings.MaxTrack = start.source_type == "360K" || start.source_type == "Auto" ? 39 : 79;
    return TrackdupMain(args);
  };
}
}  // namespace

pc::RunResult RunFrom(PcHarness& h, const StartSettings& start) {
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), start.ConfigFile());
  return h.RunProgram(StartingFrom(start));
}

void RunFromUntilWaiting(PcHarness& h, const StartSettings& start) {
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), start.ConfigFile());
  h.RunProgramUntilWaiting(StartingFrom(start));
}

std::string Type(const std::string& text) {
  if (text.empty()) return "";
  std::string quoted;
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return "type \"" + quoted + "\"\n";
}

std::string TypeLine(const std::string& text) { return Type(text) + "key enter\n"; }

const char* const kLeaveScript = "key esc\nexpect \"Press <Esc> to DOS , <Enter> to menu.\"\nkey esc\n";

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

void ExpectRowsCleared(const PcHarness& h, const std::string& help) {
  EXPECT_EQ(h.Row(24), std::string(80, ' '));
  EXPECT_EQ(h.Row(25), Padded("    " + help));
}

}  // namespace harness
