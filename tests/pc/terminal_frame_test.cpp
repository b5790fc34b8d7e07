// The bytes of a frame, with capability strings that show what they stand for.
#include "pc/front_end/terminal_frame.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>

#include <functional>
#include <string>

namespace pc {
namespace {

// Gives each capability a visible tag, so an expected string reads as the list of commands sent.
// Tests change their own copy. The writer tests pass the colour depth themselves, which is why
// <f12> can appear although colours is 8 here.
TerminalCapabilities Readable() {
  TerminalCapabilities c;
  c.move = [](int row, int column) { return "<" + std::to_string(row) + "," + std::to_string(column) + ">"; };
  c.right = [](int columns) { return "<+" + std::to_string(columns) + ">"; };
  c.foreground = [](int colour) { return "<f" + std::to_string(colour) + ">"; };
  c.background = [](int colour) { return "<b" + std::to_string(colour) + ">"; };
  c.reset = "<0>";
  c.bold = "<B>";
  c.reverse = "<R>";
  c.hide_cursor = "<hide>";
  c.show_cursor = "<show>";
  c.clear_screen = "<clear>";
  c.clear_to_end_of_line = "<el>";
  c.bell = "<bel>";
  c.colours = 8;
  c.pairs = 64;
  return c;
}

// One call on the writer and exactly the bytes that call may append.
struct Step {
  const char* what;
  std::function<void(FrameWriter&, std::string&)> act;
  const char* expected;
};

// The output starts empty for each step but the writer is shared, so position, colours and modes
// carry over. Moving or removing a step changes what the later ones should send.
void RunSteps(FrameWriter& writer, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    std::string out;
    step.act(writer, out);
    EXPECT_EQ(out, step.expected) << step.what;
  }
}

// Captures by value, because the step runs after this function has returned and its parameters are
// gone.
auto Cell(int row, int column, uint8_t character, uint8_t attribute) {
  return [=](FrameWriter& w, std::string& out) { w.Cell(row, column, character, attribute, out); };
}
auto Cursor(bool visible, int row, int column) {
  return [=](FrameWriter& w, std::string& out) { w.Cursor(visible, row, column, out); };
}

// The PC counts blue as 1 and red as 4, the terminal the other way round, so attribute 0x79
// becomes foreground 8 + 4 = 12 on background 7, and 0x74 foreground 1. After the glyph in column
// 16 the cursor is in column 17, so column 40 is 23 to the right, and <+23> is one byte shorter
// than <8,40>.
TEST(TerminalFrame, OnlyWhatChangedIsSent) {
  FrameWriter writer(Readable(), ColourDepth::kSixteenColours);
  RunSteps(writer, {
      {"clear", [](FrameWriter& w, std::string& out) { w.Clear(out); }, "<0><clear>"},
      {"a read mark", Cell(8, 14, 'R', 0x79), "<8,14><f12><b7>R"},
      {"the next cell: no move, only the colour that differs", Cell(8, 15, 'W', 0x74), "<f1>W"},
      {"the same look again: the glyph alone", Cell(8, 16, 'W', 0x74), "W"},
      {"a hidden cursor", Cursor(false, 0, 0), "<hide>"},
      {"hidden it stays where it is", Cursor(false, 23, 5), ""},
      {"further on the row: the shorter move", Cell(8, 40, 'F', 0x7E), "<+23><f11>F"},
      {"another row", Cell(10, 2, 0xC9, 0x70), "<10,2><f0>╔"},
      {"a shown cursor goes to its place", Cursor(true, 23, 4), "<23,4><show>"},
      {"and stays there", Cursor(true, 23, 4), ""},
  });
}

// The capabilities hold no string that ends bold or reverse alone. A reset does it but drops the
// colours too, so both are sent again: 0x74 after bold yellow gives <0><f1><b7>, though the
// background was 7 already.
TEST(TerminalFrame, BoldAndReverseEndOnlyWithAReset) {
  FrameWriter eight(Readable(), ColourDepth::kEightColours);
  std::string out;
  eight.Clear(out);
  RunSteps(eight, {
      {"yellow is bold brown", Cell(0, 0, 'F', 0x7E), "<f3><b7><B>F"},
      {"red after bold: reset, then the colours", Cell(0, 1, 'W', 0x74), "<0><f1><b7>W"},
  });
  FrameWriter mono(Readable(), ColourDepth::kMonochrome);
  // This output is not checked; the call puts the writer in the state after a clear, so that the
  // first step needs no reset.
  mono.Clear(out);
  RunSteps(mono, {
      {"a band", Cell(2, 0, ' ', 0x30), "<2,0><R> "},
      {"the highlight is a bold gap in it", Cell(2, 1, 'C', 0x3F), "<0><B>C"},
      {"the work area is plain", Cell(3, 0, ' ', 0x70), "<3,0><0> "},
  });
}

TEST(TerminalFrame, MarginsAndHostLines) {
  TerminalCapabilities capabilities = Readable();
  capabilities.corner_scrolls = true;
  FrameWriter writer(capabilities, ColourDepth::kSixteenColours);
  // Columns come first, then rows: the cells run to column 79 and row 24, which makes (24,79) the
  // corner.
  writer.SetSize(80, 25);
  std::string out;
  writer.Clear(out);
  RunSteps(writer, {
      {"the last column", Cell(3, 79, 'x', 0x07), "<3,79><f7><b0>x"},
      {"after it the cursor is not trusted", Cell(4, 0, 'y', 0x07), "<4,0>y"},
      {"the corner that would scroll is never written", Cell(24, 79, 'z', 0x07), ""},
      {"outside the terminal", Cell(25, 0, 'z', 0x07), ""},
  });
  writer.SetSize(12, 30);  // "B: é-disk.im" is 12 characters
  // The width counts characters, not bytes: é takes two bytes but one column. A line that fills
  // all 12 columns gets no <el>, a shorter one does. Restore goes to row 29, the last of the 30.
  RunSteps(writer, {
      {"a host line in the terminal's colours, cut at its width",
       [](FrameWriter& w, std::string& out) { w.Line(26, 0, "B: é-disk.imd (ro)", out); }, "<26,0><0>B: é-disk.im"},
      {"a short line clears the rest of its row",
       [](FrameWriter& w, std::string& out) { w.Line(27, 0, "A:", out); }, "<27,0>A:<el>"},
      {"the rest of a row from a column",
       [](FrameWriter& w, std::string& out) { w.Line(3, 10, "", out); }, "<3,10><el>"},
      {"restore", [](FrameWriter& w, std::string& out) { w.Restore(out); }, "<0><29,0><show>"},
  });
}

// Without UTF-8 the lines and corners go through the terminal's line-drawing set (here one
// whose acsc draws them in capitals), the rest as ASCII, host text with its other
// characters as question marks; the set is left for text and at the end.
TEST(TerminalFrame, WithoutUtf8LinesGoThroughTheLineDrawingSet) {
  TerminalCapabilities capabilities = Readable();
  capabilities.utf8 = false;
  capabilities.enable_line_set = "<enacs>";
  capabilities.enter_line_set = "<as>";
  capabilities.leave_line_set = "<ae>";
  // Keyed by the VT100 letter, so 'l', the upper left corner, is sent as 'L'. The cross is not
  // among the four, which is why 0xC5 comes out as a plus sign.
  for (const char vt100 : {'l', 'q', 'k', 'x'}) capabilities.line_set[vt100] = static_cast<char>(vt100 - 'a' + 'A');
  FrameWriter writer(capabilities, ColourDepth::kSixteenColours);
  RunSteps(writer, {
      {"clear", [](FrameWriter& w, std::string& out) { w.Clear(out); }, "<enacs><0><clear>"},
      {"a corner", Cell(0, 0, 0xC9, 0x07), "<f7><b0><as>L"},
      {"a line: the set is entered already", Cell(0, 1, 0xCD, 0x07), "Q"},
      {"a letter leaves it", Cell(0, 2, 'A', 0x07), "<ae>A"},
      {"a face as a letter", Cell(0, 3, 0x01, 0x07), "o"},
      {"an accent dropped", Cell(0, 4, 0x82, 0x07), "e"},
      {"a bar", Cell(0, 5, 0xBA, 0x07), "<as>X"},
      {"a line the terminal cannot draw is ASCII", Cell(0, 6, 0xC5, 0x07), "<ae>+"},
      {"a corner again", Cell(0, 7, 0xBB, 0x07), "<as>K"},
      {"host text: after a reset that may keep the set, it is left",
       [](FrameWriter& w, std::string& out) { w.Line(1, 0, "B: é.img", out); }, "<1,0><0><ae>B: ?.img<el>"},
      {"restore", [](FrameWriter& w, std::string& out) { w.Restore(out); }, "<0><ae><24,0><show>"},
  });
  // With the leave string inside the reset, the writer must know that a reset has already left the
  // set; otherwise the second step would send <ae> twice.
  capabilities.reset = "<0><ae>";  // a reset that leaves the set, as sgr0 mostly does
  FrameWriter leaving(capabilities, ColourDepth::kEightColours);
  std::string out;
  leaving.Clear(out);
  RunSteps(leaving, {
      {"a bright line", Cell(0, 0, 0xC4, 0x0F), "<f7><b0><B><as>Q"},
      {"bold ends with a reset, which has left the set", Cell(0, 1, 'B', 0x07), "<0><ae><f7><b0>B"},
      {"host text", [](FrameWriter& w, std::string& out) { w.Line(1, 0, "A:", out); }, "<1,0><0><ae>A:<el>"},
  });
}

// Leaving the alternate screen brings the shell's screen back; without one the program's
// screen is cleared, or the shell would write over what is left of it.
TEST(TerminalFrame, TheExitClearsATerminalWithoutAnAlternateScreen) {
  // Nothing is drawn first, so the farewell depends on the capabilities alone.
  for (const bool alternate : {true, false}) {
    TerminalCapabilities capabilities = Readable();
    capabilities.has_alternate_screen = alternate;
    const FrameWriter writer(capabilities, ColourDepth::kSixteenColours);
    EXPECT_EQ(writer.Farewell(), alternate ? "" : "<0><clear>") << "alternate screen " << alternate;
  }
}

// A terminal that clears in the current background is cleared in the commonest colour, and
// the blanks of that colour are left as the clear made them.
TEST(TerminalFrame, ClearsInTheBackgroundOfTheFill) {
  TerminalCapabilities capabilities = Readable();
  capabilities.erases_in_background = true;
  FrameWriter writer(capabilities, ColourDepth::kEightColours);
  std::string out;
  // 0x7F is bright white on white, which as a cell in eight colours would also need <B>; a blank
  // shows just its background.
  writer.Clear(out, 0x7F);
  EXPECT_EQ(out, "<0><f7><b7><clear>") << "the background alone: no bold";
  EXPECT_TRUE(writer.cleared_in_colour());
  EXPECT_TRUE(writer.LooksCleared(' ', 0x70));
  // Character 0 shows as a blank, and a blank's foreground cannot be seen, so 0x74 matches a clear
  // made with 0x7F. In 0x1F below the background is 1 instead of 7.
  EXPECT_TRUE(writer.LooksCleared(0x00, 0x74));
  EXPECT_FALSE(writer.LooksCleared('R', 0x70));
  EXPECT_FALSE(writer.LooksCleared(' ', 0x1F));
  FrameWriter plain(Readable(), ColourDepth::kEightColours);
  // Clear appends to the string, so the first writer's bytes have to go before the second
  // comparison.
  out.clear();
  plain.Clear(out, 0x7F);
  EXPECT_EQ(out, "<0><clear>") << "no colour where clearing ignores it";
  EXPECT_FALSE(plain.LooksCleared(' ', 0x70));
  EXPECT_FALSE(plain.cleared_in_colour());
}

// Eight colours on eight backgrounds take 8 x 8 = 64 pairs, so 63 falls back to monochrome. So
// does a terminal with enough of both but no colour strings.
TEST(TerminalFrame, DepthFollowsColoursAndPairs) {
  struct Case {
    int colours, pairs;
    bool has_colour_strings;
    ColourDepth expected;
  };
  const Case kCases[] = {
      {256, 32767, true, ColourDepth::kSixteenColours}, {16, 256, true, ColourDepth::kSixteenColours},
      {8, 64, true, ColourDepth::kEightColours},        {8, 63, true, ColourDepth::kMonochrome},
      {8, 64, false, ColourDepth::kMonochrome},         {-1, -1, false, ColourDepth::kMonochrome},
  };
  for (const Case& c : kCases) {
    TerminalCapabilities capabilities = Readable();
    capabilities.colours = c.colours;
    capabilities.pairs = c.pairs;
    // A null assignment empties both functions, which stands for a terminal that cannot set
    // colours.
    if (!c.has_colour_strings) capabilities.foreground = capabilities.background = nullptr;
    EXPECT_EQ(DepthOf(capabilities), c.expected) << c.colours << " colours, " << c.pairs << " pairs";
  }
}

}  // namespace
}  // namespace pc
