// The track map, its frame and legend, and the three timers.
#include "copy/progress_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/copier.h"
#include "support/pc_harness.h"

namespace {

using harness::PcHarness;

using namespace harness::attribute;

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// What the screen shows, read by the program while it runs.
std::string ScreenText(int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    // Text memory has 80 cells a row and two bytes a cell, the character before its attribute, and
    // columns and rows count from 1 here. Column 59 of row 19 is at (18 * 80 + 58) * 2 = 2996.
    text += static_cast<char>(pc::ReadByte(pc::kVideoSegment, static_cast<uint16_t>(((row - 1) * 80 + c - 1) * 2)));
  }
  return text;
}

// Runs these progress-display calls on a fresh PC.
void RunDisplay(PcHarness& h, const std::function<void()>& calls) {
  h.RunProgram([&](const std::vector<std::string>&) {
    // Each run starts from the reset state, so no status or time from an earlier test carries
    // over.
    ResetProgressDisplayState();
    calls();
    return 0;
  });
}

TEST(TrackMap, CellsStandAtTheirPlacesInTheirSymbolsColours) {
  // Two cylinders share a column, the even one on rows 9 and 10 and the odd one on 11 and 12:
  // column 15 + cylinder / 2, row 9 + 2 * (cylinder mod 2) + side. Cylinder 81 side 1 stands at
  // 55, 12. A character that is no symbol, such as 'x', gets red.
  struct Case {
    int16_t cylinder, side;
    char symbol;
    int column, row;
    uint8_t attribute;
  } cases[] = {
      {0, 0, 'R', 15, 9, kLightBlueOnGrey}, {1, 1, 'W', 15, 12, kRedOnGrey}, {80, 0, 'F', 55, 9, kYellowOnGrey},
      {81, 1, 'V', 55, 12, kYellowOnGrey},  {0, 1, '#', 15, 10, kBlueOnGrey}, {1, 0, ' ', 15, 11, kRedOnGrey},
      {41, 0, 'x', 35, 11, kRedOnGrey},     {40, 1, 'R', 35, 10, kLightBlueOnGrey},
  };
  for (const Case& c : cases) {
    PcHarness h;
    RunDisplay(h, [&] { DrawTrackCell(c.cylinder, c.side, c.symbol); });
    EXPECT_EQ(h.Text(c.column, c.row, 1), std::string(1, c.symbol)) << c.cylinder << "/" << c.side;
    EXPECT_EQ(h.Attribute(c.column, c.row), c.attribute) << c.cylinder << "/" << c.side;
  }
}

TEST(TrackMap, ClearingDrawsRedBlanksAndOnlyClearTrackMapForgetsTheStatuses) {
  for (bool statuses_too : {true, false}) {
    PcHarness h;
    std::string statuses;
    RunDisplay(h, [&] {
      for (int16_t cylinder = 0; cylinder < kMapCylinders; ++cylinder) {
        for (int16_t side = 0; side < 2; ++side) {
          DrawTrackCell(cylinder, side, 'R');
          // The stored status differs from the symbol drawn, so the test can tell whether a call
          // cleared the screen, the statuses or both.
          TrackMap.at(cylinder, side) = '#';
        }
      }
      statuses_too ? ClearTrackMap() : ClearTrackMapDisplay();
      // Copied while the program is still running, after the clearing call and before control
      // returns to the test.
      statuses.assign(TrackMap.cells, kMapCells);
    });
    EXPECT_EQ(statuses, std::string(kMapCells, statuses_too ? ' ' : '#'));
    for (int row = 9; row <= 12; ++row) {
      EXPECT_EQ(h.Text(15, row, 41), std::string(41, ' ')) << row;
      for (int column = 15; column <= 55; ++column) ASSERT_EQ(h.Attribute(column, row), kRedOnGrey) << column << "," << row;
    }
  }
}

TEST(TrackMap, FrameAndLegendAtStartUpCellByCell) {
  PcHarness h;
  h.RunUntilWaiting();
  const std::string cells(41, ' ');
  // The two heading rows give the tens and units of the even cylinder in each column; the odd one
  // after it uses the same column two rows further down.
  const std::string frame[] = {
      "╔" + Repeat("═", 6) + "╤" + Repeat("═", 41) + "╗",
      "║Track:│00000111112222233333444445555566666777778║",
      "║      │02468024680246802468024680246802468024680║",
      "╟" + Repeat("─", 6) + "┼" + Repeat("─", 41) + "╢",
      "║Side:0│" + cells + "║",
      "║     1│" + cells + "║",
      "║     0│" + cells + "║",
      "║     1│" + cells + "║",
      "╚" + Repeat("═", 6) + "╧" + Repeat("═", 41) + "╝",
  };
  const std::string legend[] = {
      "╔" + Repeat("═", 14) + "╗", "║    Symbol    ║", "╟" + Repeat("─", 14) + "╢", "║  R : read    ║",
      "║  W : write   ║",          "║  F : format  ║", "║  V : verify  ║",          "║  # : error   ║",
      "╚" + Repeat("═", 14) + "╝",
  };
  for (int row = 5; row <= 13; ++row) {
    EXPECT_EQ(h.Text(7, row, 50), frame[row - 5]) << "frame row " << row;
    EXPECT_EQ(h.Text(58, row, 16), legend[row - 5]) << "legend row " << row;
    for (int column = 7; column <= 56; ++column) ASSERT_EQ(h.Attribute(column, row), kBlackOnGrey) << column << "," << row;
    for (int column = 58; column <= 73; ++column) {
      // The symbols themselves, in column 61 of rows 8 to 12, have the colours of the map and are
      // checked separately below.
      const bool symbol = column == 61 && row >= 8 && row <= 12;
      if (!symbol && h.Text(column, row, 1) != " ") {
        ASSERT_EQ(h.Attribute(column, row), kBlueOnGrey) << column << "," << row;
      }
    }
  }
  const uint8_t symbol_colours[] = {kLightBlueOnGrey, kRedOnGrey, kYellowOnGrey, kYellowOnGrey, kBlueOnGrey};
  for (int row = 8; row <= 12; ++row) EXPECT_EQ(h.Attribute(61, row), symbol_colours[row - 8]) << row;
  for (int row = 19; row <= 21; ++row) {
    EXPECT_EQ(h.Text(59, row, 5), "00:00");
    EXPECT_EQ(h.Attribute(59, row), kRedOnGrey);
  }
}

// A phase timer started at the clock's time and updated after each delay.
struct TimerCase {
  pc::TimeOfDay start;
  // Each delay counts from the update before it, while the field shows the time since the start:
  // 58 and then 7 seconds give 01:05.
  std::vector<std::pair<uint32_t, std::string>> updates;  // seconds later, the field then
};

TEST(PhaseTimer, ShowsTheTimeSinceTheStartModuloAnHour) {
  // The starts near the end of an hour and of the day make the clock's minutes and hours wrap
  // during the phase. After 3606 seconds the field reads 00:06, because the hours are dropped. The
  // blank at the end belongs to the six-column field.
  const TimerCase cases[] = {
      {{12, 0, 0, 0}, {{58, "00:58 "}, {7, "01:05 "}}},
      {{12, 59, 50, 0}, {{15, "00:15 "}}},
      {{12, 58, 30, 0}, {{180, "03:00 "}}},
      {{12, 10, 20, 0}, {{59 * 60 + 59, "59:59 "}, {1, "00:00 "}, {61, "01:01 "}}},
      {{23, 59, 59, 0}, {{1, "00:01 "}, {3600 + 5, "00:06 "}}},
  };
  // Phase 0 is the read time on row 19, phase 1 the write time on row 20.
  for (uint8_t phase : {0, 1}) {
    for (const TimerCase& c : cases) {
      PcHarness h({.clock = c.start});
      std::vector<std::string> shown;
      RunDisplay(h, [&] {
        StartPhaseTimer();
        for (const auto& [seconds, text] : c.updates) {
          pc::Delay(seconds * 1000);
          UpdatePhaseTimer(phase);
          // Read at once, because the next update overwrites the field.
          shown.push_back(ScreenText(59, 19 + phase, 6));
        }
      });
      for (size_t i = 0; i < c.updates.size(); ++i) {
        EXPECT_EQ(shown[i], c.updates[i].second) << int(c.start.minute) << ":" << int(c.start.second) << " update " << i;
      }
      EXPECT_EQ(h.Attribute(59, 19 + phase), kRedOnGrey);
    }
  }
}

TEST(TotalTime, AddsTheReadTimeAndShowsThreeMinuteDigitsFromOneHundred) {
  struct Case {
    uint32_t read_seconds;
    // Without a write phase the 125 seconds of reading must count once, as 02:05, and not a second
    // time as elapsed time.
    std::optional<uint32_t> write_seconds;  // nothing: the write phase never started
    const char* total;
  } cases[] = {
      {110, 140, "04:10 "},
      {59, 1, "01:00 "},
      {0, 0, "00:00 "},
      {50 * 60, 50 * 60 + 5, "100:05 "},
      {59 * 60 + 59, 59 * 60 + 59, "119:58 "},
      {125, std::nullopt, "02:05 "},
  };
  for (const Case& c : cases) {
    PcHarness h;
    RunDisplay(h, [&] {
      ResetTimerDisplays();
      StartPhaseTimer();
      pc::Delay(c.read_seconds * 1000);
      UpdatePhaseTimer(0);
      // Has to come before the write phase starts, since both phases use the same timer. The total
      // adds the saved time to the elapsed one: 110 + 140 seconds make 04:10.
      SaveReadTime();
      if (c.write_seconds) {
        StartPhaseTimer();
        pc::Delay(*c.write_seconds * 1000);
        UpdatePhaseTimer(1);
      }
      ShowTotalTime();
    });
    const std::string total = c.total;
    EXPECT_EQ(h.Text(59, 21, static_cast<int>(total.size())), total) << c.read_seconds;
    EXPECT_EQ(h.Attribute(59, 21), kRedOnGrey);
  }
}

TEST(TotalTime, TheNextResetLeavesNoDigitOfAThreeDigitTotal) {
  PcHarness h;
  RunDisplay(h, [] {
    // 59 + 59 minutes and 30 seconds make 118:30, one digit more than the "00:00" that replaces
    // it.
    CopyTimer.SavedReadMinutes = 59;
    CopyTimer.ElapsedMinutes = 59;
    CopyTimer.ElapsedSeconds = 30;
    ShowTotalTime();
    ResetTimerDisplays();
  });
  // Seven columns reach past the longest total, so a digit left over in column 64 would show.
  for (int row = 19; row <= 21; ++row) EXPECT_EQ(h.Text(59, row, 7), "00:00  ") << row;
}

}  // namespace
