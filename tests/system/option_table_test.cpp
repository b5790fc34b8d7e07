// The option setting table: its box, its lines, the settings it derives and the memory figures.
#include "settings/option_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "copy/track_store.h"
#include "machine/ems_access.h"
#include "pc/pc.h"
#include "settings/settings.h"
#include "shell/screen_kit.h"
#include "shell/trackdup_main.h"
#include "support/copier.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

using harness::StartSettings;
using namespace harness::attribute;

std::string ConfigFile(char source, char target, const std::string& source_type, const std::string& sides = "Double",
                       const std::string& temp = "D:\\TRACKDUP.TMP", int start = 0, int end = 79) {
  // The trailing blank in "Enable " is part of the setting's text and appears on row 19 of the
  // table.
  return StartSettings{.source_drive = source, .target_drive = target, .source_type = source_type,
                       .target_type = "1.4M", .verify = "Enable ", .sides = sides, .temp_path = temp,
                       .source_file = "C:\\SRC.IMG", .target_file = "C:\\DST.IMG", .start_track = start,
                       .end_track = end}
      .ConfigFile();
}

// The program up to its menu, from this configuration file.
void RunToMenu(PcHarness& h, const std::string& config) {
  PcHarness::WriteFile(h.CPath("TRDUP.CFG"), config);
  h.RunUntilWaiting();
}

std::string Repeat(const std::string& piece, int times) {
  // Joins whole strings, because the line characters take several bytes each in UTF-8 and can't be
  // repeated as a single char.
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A row of the box between its side bars: these texts at these columns, blanks elsewhere.
std::string Inside(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string inner(65, ' ');
  // Column 8 is the first one inside the left bar, hence the offset. Byte and column agree only
  // while the pieces are plain ASCII, so the bars are added afterwards.
  for (const auto& [column, text] : pieces) inner.replace(column - 8, text.size(), text);
  return "║" + inner + "║";
}

TEST(OptionTable, BoxAndLinesAtStartUp) {
  PcHarness h;
  RunToMenu(h, ConfigFile('A', 'B', "1.2M"));
  // The free memory on row 18 is 25 cylinders of 15K in memory plus 64 EMS pages of 16K: 375 +
  // 1024 = 1399K, out of 640 + 1024 = 1664K.
  struct Row {
    int row;
    std::string text;  // columns 7..73
  } rows[] = {
      {14, "╔" + Repeat("═", 65) + "╗"},
      {15, Inside({{31, "Option setting table"}})},
      {16, "╟" + Repeat("─", 65) + "╢"},
      {17, Inside({{10, "Source drive : A  ,  Type : 1.2M"}, {44, "  Copy range <track> : 0-79"}})},
      {18, Inside({{10, "Target drive : B  ,  Type : 1.4M"}, {46, "Free memory : 1399/1664K"}})},
      {19, Inside({{10, "Verify when format : Enable "}, {46, "Read time  : "}, {59, "00:00"}})},
      {20, Inside({{10, "No. of side for copy : Double"}, {46, "write time : "}, {59, "00:00"}})},
      {21, Inside({{10, "Path of Temp-file : D:\\TRACKDUP.TMP"}, {46, "Total time : "}, {59, "00:00"}})},
      {22, Inside({})},
      {23, "╚" + Repeat("═", 65) + "╝"},
  };
  // Text counts screen columns and not bytes, so 67 covers the whole box although its border
  // strings are longer in bytes.
  for (const Row& r : rows) EXPECT_EQ(h.Text(7, r.row, 67), r.text) << "row " << r.row << "\n" << h.Dump();
  // Every item written: the border, the title and the first character of each text.
  const std::pair<int, int> written[] = {{7, 14}, {40, 14}, {73, 14}, {7, 15},  {73, 15},  {31, 15}, {7, 16},
                                         {40, 16}, {73, 16}, {10, 17}, {44, 17}, {10, 18}, {46, 18}, {10, 19},
                                         {46, 19}, {10, 20}, {46, 20}, {10, 21}, {46, 21}, {7, 22},  {73, 22},
                                         {7, 23},  {40, 23}, {73, 23}};
  for (auto [column, row] : written) EXPECT_EQ(h.Attribute(column, row), kBlueOnGrey) << column << "," << row;
  EXPECT_EQ(CopySettings.MaxTrack, 79);
}

TEST(OptionTable, FreeMemoryFollowsTheSourceTypeTheSlotsAndTheEmsPages) {
  struct Case {
    uint32_t free_memory;
    std::optional<uint16_t> ems_pages;
    const char* source_type;
    // The last cylinder held in memory, so n + 1 of them fit; a negative value means none do.
    int16_t n;
    // The first figure is (n + 1) cylinders at 1K per sector of a track, plus 16K per EMS page;
    // "Auto" counts as 15 sectors. For 720K with ten pages that is 25 * 9 + 160 = 385K. A negative
    // n counts as no cylinders: for n = -2 and four pages the figure stays 64K, where a plain
    // product would take 18K off it.
    const char* figures;
  } cases[] = {
      {566000, std::nullopt, "1.2M", 24, "375/640K"},
      {566000, std::nullopt, "1.4M", 24, "450/640K"},
      {566000, 64, "1.4M", 24, "1474/1664K"},
      {566000, std::nullopt, "Auto", 24, "375/640K"},
      {566000, std::nullopt, "360K", 24, "225/640K"},
      {566000, 10, "720K", 24, "385/800K"},
      {111000, std::nullopt, "1.2M", 0, "15/640K"},  // one cylinder in memory
      {110999, 4, "1.4M", -1, "64/704K"},            // no slots
      {92496, 4, "1.4M", -2, "64/704K"},             // still no slots, not fewer
      {20000, 64, "1.2M", -5, "1024/1664K"},
      {20000, std::nullopt, "360K", -5, "0/640K"},
      {566000, std::nullopt, "1.44", 24, "0/640K"},  // an unknown type keeps the figure of before
  };
  for (const Case& c : cases) {
    PcHarness h({.free_memory = c.free_memory, .ems_pages = c.ems_pages});
    RunToMenu(h, ConfigFile('A', 'A', c.source_type));
    EXPECT_EQ(LastMemoryCylinder, c.n) << c.free_memory;
    EXPECT_EQ(h.Text(46, 18, 14 + std::string(c.figures).size()), std::string("Free memory : ") + c.figures)
        << c.free_memory << " " << c.source_type;
  }
}

TEST(OptionTable, FileEndsBringTheRangeAndTheSidesIntoLine) {
  struct Case {
    char source, target;
    const char* source_type;
    const char* sides;
    const char* source_line;
    const char* target_line;
    // A file as target forces the whole disk, from 0 to the type's last cylinder, and both sides.
    // A file as source forces only the sides here and leaves 10-20 alone, and a copy between
    // drives changes neither.
    const char* range;
    const char* sides_shown;
    // 39 for "360K" and "Auto", 79 for the other types, whether or not the range itself is
    // changed.
    int16_t max_track;
  } cases[] = {
      {'A', 'F', "360K", "Side 0", "Source drive : A  ,  Type : 360K", "Target drive : C:\\DST.IMG", "0-39", "Double", 39},
      {'A', 'F', "1.2M", "Double", "Source drive : A  ,  Type : 1.2M", "Target drive : C:\\DST.IMG", "0-79", "Double", 79},
      {'B', 'F', "1.4M", "Double", "Source drive : B  ,  Type : 1.4M", "Target drive : C:\\DST.IMG", "0-79", "Double", 79},
      {'A', 'F', "720K", "Double", "Source drive : A  ,  Type : 720K", "Target drive : C:\\DST.IMG", "0-79", "Double", 79},
      {'A', 'F', "Auto", "Double", "Source drive : A  ,  Type : Auto", "Target drive : C:\\DST.IMG", "0-39", "Double", 39},
      {'F', 'A', "1.2M", "Side 1", "Source drive : C:\\SRC.IMG", "Target drive : A  ,  Type : 1.4M", "10-20", "Double", 79},
      {'A', 'B', "360K", "Side 1", "Source drive : A  ,  Type : 360K", "Target drive : B  ,  Type : 1.4M", "10-20", "Side 1",
       39},
      {'A', 'B', "Auto", "Side 0", "Source drive : A  ,  Type : Auto", "Target drive : B  ,  Type : 1.4M", "10-20", "Side 0",
       39},
  };
  for (const Case& c : cases) {
    PcHarness h;
    // Each case starts from the range 10-20, so a range that was brought into line can't be
    // mistaken for the configured one.
    RunToMenu(h, ConfigFile(c.source, c.target, c.source_type, c.sides, "D:\\T.TMP", 10, 20));
    SCOPED_TRACE(std::string(1, c.source) + c.target + " " + c.source_type);
    // The expected line is padded with blanks to the column where the next item starts, so
    // anything left over behind the text fails the check too.
    EXPECT_EQ(h.Text(10, 17, 34), (c.source_line + std::string(34, ' ')).substr(0, 34));
    EXPECT_EQ(h.Text(10, 18, 36), (c.target_line + std::string(36, ' ')).substr(0, 36));
    EXPECT_EQ(h.Text(44, 17, 29), ("  Copy range <track> : " + std::string(c.range) + "      ").substr(0, 29));
    EXPECT_EQ(h.Text(33, 20, 6), c.sides_shown);
    EXPECT_EQ(CopySettings.Sides, c.sides_shown);
    EXPECT_EQ(CopySettings.MaxTrack, c.max_track);
  }
}

TEST(OptionTable, LaterItemsOverwriteALongPathAndARedrawBlanksOnlyItsFields) {
  PcHarness h;
  const std::string temp = "D:\\A\\LONG\\PATH\\TO\\THE.TMP";  // 25 characters from column 30
  RunToMenu(h, ConfigFile('A', 'A', "1.2M", "Double", temp));
  // The path would run on to column 54, but the label drawn later at column 46 covers its end, so
  // 16 characters remain.
  EXPECT_EQ(h.Text(30, 21, 16), temp.substr(0, 16));
  EXPECT_EQ(h.Text(46, 21, 13), "Total time : ");

  // A long source file name drawn, then a drive: the redraw leaves no trace of the name,
  // but what stands in the timer columns of rows 19..21 stays.
  h.RunProgram([&](const std::vector<std::string>&) {
    ResetSettingsState();
    ResetOptionTableState();
    CopySettings.SourceDrive = 'F';
    // 43 characters from column 25 reach column 67, well into the copy range field that starts at
    // 44.
    CopySettings.SourceFile = "C:\\" + std::string(40, 'n');
    DrawOptionTable();
    // Column 60 belongs to the time shown on row 19, which a redraw of the table has to leave to
    // the timers.
    WriteAt(60, 19, "kept");
    // Columns 50 to 53 lie under the label "Total time : ", which the redraw writes again.
    WriteAt(50, 21, "gone");
    CopySettings.SourceDrive = 'B';
    DrawOptionTable();
    return 0;
  });
  // Compares everything up to the right bar, so even one leftover 'n' of the long name would show.
  EXPECT_EQ(h.Text(10, 17, 63), "Source drive : B  ,  Type : 1.2M    Copy range <track> : 0-79  ");
  EXPECT_EQ(h.Text(60, 19, 4), "kept");
  EXPECT_EQ(h.Text(46, 21, 13), "Total time : ");
  EXPECT_EQ(h.Text(10, 21, 46).find("gone"), std::string::npos);
}

TEST(DiskTypeName, NamesTheFourCodesAndLeavesOthersAlone) {
  // Codes 1 to 4 are the same type codes that an image file's header carries. The values just
  // outside them, and 255, must not touch the destination.
  const std::pair<uint8_t, const char*> cases[] = {{0, "keep"}, {1, "1.2M"}, {2, "1.4M"}, {3, "360K"},
                                                   {4, "720K"}, {5, "keep"}, {255, "keep"}};
  for (auto [code, name] : cases) {
    // Set anew for each code, so a name from the round before can't pass for the result.
    TypeString destination = "keep";
    DiskTypeName(code, destination);
    EXPECT_EQ(destination, name) << int(code);
  }
}

}  // namespace
