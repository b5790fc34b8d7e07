#include "settings/settings.h"

#include <array>
#include <optional>
#include <string>

#include "copy/progress_display.h"
#include "machine/dos_bios.h"
#include "machine/file_replacement.h"
#include "pc/pc.h"
#include "shell/copier_contract.h"

CopySettingsRecord CopySettings;

namespace {

using namespace copier_contract;

constexpr int16_t kLastTrack = kMapCylinders - 1;  // the track map and the copy loops end here
constexpr uint16_t kFileBufferBytes = 1024;         // more than the longest file SaveSettings writes
constexpr uint8_t kCarriageReturn = 0x0D, kLineFeed = 0x0A, kEndOfText = 0x1A;

const PathString kConfigFile = copier_contract::kConfigName;

// The buffer DOS reads the file into and writes it from, in the program's data segment.
pc::FarPtr file_buffer = 0;

pc::FarPtr FileBuffer() {
  if (file_buffer == 0) file_buffer = pc::StaticData(kFileBufferBytes);
  return file_buffer;
}

// The first eleven lines of the file as its bytes arrive. A line ends at CR LF, at LF alone
// (a file edited on Linux) or at CR alone; 1Ah ends the text, as in DOS text files. Each line
// keeps its first 255 characters, the longest any field takes.
struct ConfigLines {
  std::array<PathString, kConfigLines> text;
  int count = 0;  // lines taken so far, the last one possibly still open
  bool line_open = false;
  bool skip_line_feed = false;  // a CR has just ended a line
  bool finished = false;        // eleven lines taken, or the end of the text
  std::string open_text;
};

void EndLine(ConfigLines& lines) {
  if (!lines.line_open) ++lines.count;
  lines.text[lines.count - 1] = lines.open_text;
  lines.open_text.clear();
  lines.line_open = false;
  lines.finished = lines.count == kConfigLines;
}

void TakeByte(ConfigLines& lines, uint8_t byte) {
  if (lines.finished) return;
  if (lines.skip_line_feed) {
    lines.skip_line_feed = false;
    if (byte == kLineFeed) return;
  }
  if (byte == kEndOfText) {
    if (lines.line_open) EndLine(lines);
    lines.finished = true;
  } else if (byte == kCarriageReturn || byte == kLineFeed) {
    EndLine(lines);
    lines.skip_line_feed = byte == kCarriageReturn;
  } else {
    if (!lines.line_open) {
      lines.line_open = true;
      ++lines.count;
    }
    if (lines.open_text.size() < PathString::max_size()) lines.open_text += static_cast<char>(byte);
  }
}

// The last line of a file may lack its end.
void EndText(ConfigLines& lines) {
  if (!lines.finished && lines.line_open) EndLine(lines);
}

// Two decimal digits, tens first; what follows them is ignored like the rest of any line.
// A number the track map cannot show is no track number.
std::optional<int16_t> TrackNumber(std::string_view line) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (line.size() < 2 || !is_digit(line[0]) || !is_digit(line[1])) return std::nullopt;
  auto value = static_cast<int16_t>((line[0] - '0') * 10 + (line[1] - '0'));
  if (value > kLastTrack) return std::nullopt;
  return value;
}

// A missing or unusable line leaves its field at the default that CopySettings already holds.
void ApplyLines(const ConfigLines& lines) {
  auto line = [&](ConfigLine number) -> std::optional<std::string_view> {
    if (number >= lines.count) return std::nullopt;
    return lines.text[number].view();
  };
  auto take_drive = [&](ConfigLine number, char& field) {
    if (auto text = line(number); text && !text->empty()) field = (*text)[0];
  };
  auto take_text = [&](ConfigLine number, auto& field) {
    if (auto text = line(number)) field = *text;
  };
  auto take_track = [&](ConfigLine number, int16_t& field) {
    if (auto text = line(number)) field = TrackNumber(*text).value_or(field);
  };
  take_drive(kSourceDriveLine, CopySettings.SourceDrive);
  take_drive(kTargetDriveLine, CopySettings.TargetDrive);
  take_text(kSourceTypeLine, CopySettings.SourceType);
  take_text(kTargetTypeLine, CopySettings.TargetType);
  take_text(kVerifyLine, CopySettings.Verify);
  take_text(kSidesLine, CopySettings.Sides);
  take_text(kTempPathLine, CopySettings.TempPath);
  take_text(kSourceFileLine, CopySettings.SourceFile);
  take_text(kTargetFileLine, CopySettings.TargetFile);
  take_track(kStartTrackLine, CopySettings.StartTrack);
  take_track(kEndTrackLine, CopySettings.EndTrack);
  // A range that runs backwards is no range the user chose: the whole default range instead.
  if (CopySettings.StartTrack > CopySettings.EndTrack) {
    const CopySettingsRecord defaults;
    CopySettings.StartTrack = defaults.StartTrack;
    CopySettings.EndTrack = defaults.EndTrack;
  }
}

// The value's two digit characters, tens first (00 to 99 for the values in use).
std::string TwoDigits(int16_t value) {
  auto tens = static_cast<int16_t>(value / 10);
  auto ones = static_cast<int16_t>(value - 10 * tens);
  return {static_cast<char>(48 + tens), static_cast<char>(48 + ones)};
}

std::string ConfigText() {
  std::array<std::string, kConfigLines> lines;
  lines[kSourceDriveLine] = std::string(1, CopySettings.SourceDrive);
  lines[kTargetDriveLine] = std::string(1, CopySettings.TargetDrive);
  lines[kSourceTypeLine] = CopySettings.SourceType.view();
  lines[kTargetTypeLine] = CopySettings.TargetType.view();
  lines[kVerifyLine] = CopySettings.Verify.view();
  lines[kSidesLine] = CopySettings.Sides.view();
  lines[kTempPathLine] = CopySettings.TempPath.view();
  lines[kSourceFileLine] = CopySettings.SourceFile.view();
  lines[kTargetFileLine] = CopySettings.TargetFile.view();
  lines[kStartTrackLine] = TwoDigits(CopySettings.StartTrack);
  lines[kEndTrackLine] = TwoDigits(CopySettings.EndTrack);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

bool LoadSettings() {
  ResetSettings();
  uint16_t handle = FileOpen(kConfigFile);
  if (GetLastStatus() != 0) return false;
  const uint16_t segment = PtrSegment(FileBuffer()), offset = PtrOffset(FileBuffer());
  ConfigLines lines;
  uint16_t count;
  do {
    if (!FileRead(segment, offset, kFileBufferBytes, handle)) {
      FileClose(handle);
      return false;
    }
    count = GetLastStatus();
    for (uint16_t i = 0; i < count && i < kFileBufferBytes; ++i) {
      TakeByte(lines, pc::ReadByte(segment, static_cast<uint16_t>(offset + i)));
    }
  } while (count == kFileBufferBytes && !lines.finished);
  FileClose(handle);
  EndText(lines);
  ApplyLines(lines);
  return true;
}

bool SaveSettings() {
  const std::string text = ConfigText();
  const uint16_t segment = PtrSegment(FileBuffer()), offset = PtrOffset(FileBuffer());
  for (size_t i = 0; i < text.size(); ++i) {
    pc::WriteByte(segment, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(text[i]));
  }
  // The old file stays until the new one is whole: a full disk keeps the last settings.
  FileReplacement replacement;
  if (!BeginReplacement(kConfigFile, replacement)) return false;
  const auto length = static_cast<uint16_t>(text.size());
  FileWrite(segment, offset, length, replacement.handle);
  if (GetLastStatus() != length) {
    AbandonReplacement(replacement);
    return false;
  }
  return CompleteReplacement(replacement);
}

// Every field but MaxTrack, which the next drawing of the option table derives.
void ResetSettings() {
  const int16_t max_track = CopySettings.MaxTrack;
  CopySettings = CopySettingsRecord{};
  CopySettings.MaxTrack = max_track;
}

void ResetSettingsState() {
  CopySettings = CopySettingsRecord{};
  file_buffer = 0;
}
