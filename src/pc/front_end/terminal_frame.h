// The bytes that bring a terminal from the screen it shows to the one wanted. Lean: only
// cells that changed, colours sent only when they change (never reset after a run of
// cells), the cursor moved only where the next cell is not already under it, and a hidden
// cursor left where the last cell put it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/front_end/terminal_translation.h"

namespace pc {

// What the terminal's description says, each string ready to send.
struct TerminalCapabilities {
  std::function<std::string(int row, int column)> move;  // 0-based, absolute
  std::function<std::string(int columns)> right;         // empty when the terminal has none
  std::function<std::string(int colour)> foreground, background;  // curses colour numbers
  std::string reset, bold, reverse;  // reset: every attribute off, the terminal's own colours
  std::string hide_cursor, show_cursor, clear_screen, clear_to_end_of_line, bell;
  // A character written in the bottom-right corner scrolls the screen (auto margins without
  // the VT100's delayed wrap): that cell is never written.
  bool corner_scrolls = false;
  bool erases_in_background = false;  // clearing paints in the current background colour
  // With one, leaving it brings back what the terminal showed; without (linux, vt100) what
  // the program drew stays unless it is cleared.
  bool has_alternate_screen = false;
  // The locale's codeset is UTF-8: the glyphs go as UTF-8. Otherwise the lines and corners
  // go through the line-drawing set, and every other glyph as its nearest ASCII character.
  bool utf8 = true;
  std::string enable_line_set, enter_line_set, leave_line_set;
  // The character that draws each VT100 line-drawing character in the set; 0 where the
  // terminal has none, all of them 0 with UTF-8 or without the strings that enter and leave it.
  std::array<char, 128> line_set{};
  int colours = 0, pairs = 0;
  // The curses key codes of the keypad's keys, with the label on each key ('0'..'9', '.',
  // '+', '-', '*', '/').
  std::vector<std::pair<int, char>> keypad_keys;
};

// How many colours the terminal is drawn in: 16 with 16 colours, 8 (bright as bold) with 8
// colours and at least 64 pairs, monochrome otherwise.
ColourDepth DepthOf(const TerminalCapabilities& capabilities);

// The description of the terminal that curses has set up, with the codeset of the locale;
// no `move` when it cannot address the cursor.
TerminalCapabilities CapabilitiesOfTerminal();

class FrameWriter {
 public:
  FrameWriter(TerminalCapabilities capabilities, ColourDepth depth)
      : capabilities_(std::move(capabilities)), depth_(depth) {}

  void SetSize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }
  // The whole terminal blank: in the background of `fill` where the terminal clears in the
  // current background, else in its own colours.
  void Clear(std::string& out, std::optional<uint8_t> fill = std::nullopt);
  // Whether a PC cell looks as the cleared terminal does, so a redraw can leave it out.
  bool LooksCleared(uint8_t character, uint8_t attribute) const;
  // One PC cell (character and attribute) at a 0-based terminal row and column.
  void Cell(int row, int column, uint8_t character, uint8_t attribute, std::string& out);
  // Host text in the terminal's own colours from a 0-based column on, the rest of the row
  // blank.
  void Line(int row, int column, const std::string& text, std::string& out);
  // Whether the last clear painted the terminal in a colour of the PC's.
  bool cleared_in_colour() const { return cleared_background_ >= 0; }
  // The cursor at a 0-based row and column, or hidden.
  void Cursor(bool visible, int row, int column, std::string& out);
  void Bell(std::string& out) { out += capabilities_.bell; }
  // Attributes off and the cursor shown on the bottom row, as a program leaves a terminal;
  // what the terminal shows is then unknown.
  void Restore(std::string& out);
  // What to send once curses has given the terminal back: a terminal without an alternate
  // screen is cleared, the rows below the PC's screen too, so the shell starts on a clean one.
  std::string Farewell() const;
  // Forgets what the terminal shows, after someone else wrote to it.
  void Forget();

 private:
  void MoveTo(int row, int column, std::string& out);
  void SetLook(const CellLook& look, std::string& out);
  void Reset(std::string& out);
  void Glyph(uint8_t character, std::string& out);
  void LineSet(bool in, std::string& out);
  void Advance(int printed_columns);

  TerminalCapabilities capabilities_;
  ColourDepth depth_;
  int columns_ = 80, rows_ = 25;
  std::optional<CellLook> look_;  // the attributes in force; nothing when not known
  std::optional<std::pair<int, int>> at_;  // where the terminal's cursor is
  std::optional<bool> cursor_shown_;
  std::optional<bool> in_line_set_;
  short cleared_background_ = -1;  // what the last clear painted
};

}  // namespace pc
