/*
 * Turns screen changes into terminal bytes appended to the caller's string; nothing is sent from
 * here. A cell or a text goes through the same steps, move, look, character set, print, and these
 * leave out what the remembered state says is already in force. An empty optional in that state
 * means unknown, so the full sequence goes out. The bytes must reach the terminal in the order
 * they were made, or the state no longer matches it.
 */
#include "pc/front_end/terminal_frame.h"

#include "pc/front_end/terminal_glyphs.h"
#include "pc_common/cp437.h"

namespace pc {

// Both colour depths need 64 pairs, 8 foregrounds times 8 backgrounds: 256 colours with 32 pairs
// still gives monochrome.
ColourDepth DepthOf(const TerminalCapabilities& capabilities) {
  const bool can_colour = capabilities.foreground && capabilities.background && capabilities.pairs >= 64;
  if (can_colour && capabilities.colours >= 16) return ColourDepth::kSixteenColours;
  if (can_colour && capabilities.colours >= 8) return ColourDepth::kEightColours;
  return ColourDepth::kMonochrome;
}

void FrameWriter::Clear(std::string& out, std::optional<uint8_t> fill) {
  if (!capabilities_.utf8) out += capabilities_.enable_line_set;
  // The reset comes first so that the clear cannot paint a colour left by the last cell; it also
  // gives look_ a value, which is read below.
  Reset(out);
  if (fill && capabilities_.erases_in_background) {
    CellLook paint = LookOfAttribute(*fill, depth_);
    paint.bold = paint.reverse = false;  // erasing paints the background colour alone
    SetLook(paint, out);
  }
  out += capabilities_.clear_screen;
  cleared_background_ = look_->background;
  at_ = std::pair{0, 0};  // clearing homes the cursor
}

// The foreground is ignored because a blank shows none of it; a reversed blank does, so it has to
// be drawn.
bool FrameWriter::LooksCleared(uint8_t character, uint8_t attribute) const {
  const bool blank = character == ' ' || character == 0x00 || character == 0xFF;
  const CellLook look = LookOfAttribute(attribute, depth_);
  return blank && !look.reverse && look.background == cleared_background_;
}

void FrameWriter::Cell(int row, int column, uint8_t character, uint8_t attribute, std::string& out) {
  // Callers rely on this for hidden rows: with 24 terminal rows the PC's top row arrives as -1 and
  // is dropped.
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  if (capabilities_.corner_scrolls && row == rows_ - 1 && column == columns_ - 1) return;
  MoveTo(row, column, out);
  SetLook(LookOfAttribute(attribute, depth_), out);
  Glyph(character, out);
  Advance(1);
}

void FrameWriter::Line(int row, int column, const std::string& text, std::string& out) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  MoveTo(row, column, out);
  SetLook(CellLook{}, out);
  LineSet(false, out);
  // Columns are counted in characters: the bytes that continue a UTF-8 sequence take none.
  // A terminal without UTF-8 gets a question mark for a character outside ASCII: a byte of
  // UTF-8 could be one of its controls.
  int printed = column;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool continues = (byte & 0xC0) == 0x80;
    // Stops at the start of the next character, so the continuation bytes of one in the final
    // column still go out.
    if (!continues && printed == columns_) break;
    if (!continues) ++printed;
    if (capabilities_.utf8) {
      out += text[i];
    } else if (!continues) {
      out += byte < 0x80 ? text[i] : '?';
    }
  }
  // After a full row the cursor may still be on the last column, where erasing would remove the
  // character just printed.
  if (printed < columns_) out += capabilities_.clear_to_end_of_line;
  at_.reset();
}

void FrameWriter::Cursor(bool visible, int row, int column, std::string& out) {
  if (visible) {
    MoveTo(row, column, out);
    if (cursor_shown_ != true) out += capabilities_.show_cursor;
  } else if (cursor_shown_ != false) {
    out += capabilities_.hide_cursor;
  }
  cursor_shown_ = visible;
}

void FrameWriter::Restore(std::string& out) {
  Reset(out);
  LineSet(false, out);
  out += capabilities_.move(rows_ - 1, 0);
  out += capabilities_.show_cursor;
  // The caller may only store these bytes, as Start does for the crash handlers, so the state must
  // not count them as sent.
  Forget();
}

std::string FrameWriter::Farewell() const {
  if (capabilities_.has_alternate_screen) return "";
  return capabilities_.reset + capabilities_.clear_screen;
}

void FrameWriter::Forget() {
  look_.reset();
  at_.reset();
  cursor_shown_.reset();
  in_line_set_.reset();
}

void FrameWriter::MoveTo(int row, int column, std::string& out) {
  if (at_ == std::pair{row, column}) return;
  std::string move = capabilities_.move(row, column);
  // The relative move is taken only when shorter: on an xterm, going from column 10 to 12 of row 5
  // takes ESC[2C, 4 bytes, against 7 for ESC[6;13H.
  if (at_ && at_->first == row && at_->second < column && capabilities_.right) {
    std::string right = capabilities_.right(column - at_->second);
    if (right.size() < move.size()) move = std::move(right);
  }
  out += move;
  at_ = std::pair{row, column};
}

void FrameWriter::SetLook(const CellLook& look, std::string& out) {
  if (look_ == look) return;
  // Bold and reverse can only be switched off with everything else, as can a colour.
  const bool reset = !look_ || (look_->bold && !look.bold) || (look_->reverse && !look.reverse) ||
                     (look_->foreground >= 0 && look.foreground < 0) ||
                     (look_->background >= 0 && look.background < 0);
  // Afterwards look_ holds the defaults, so the lines below send again what is still wanted: bold
  // 7 on 1 to plain 7 on 1 gives reset, foreground 7, background 1.
  if (reset) Reset(out);
  if (look.foreground >= 0 && look.foreground != look_->foreground) out += capabilities_.foreground(look.foreground);
  if (look.background >= 0 && look.background != look_->background) out += capabilities_.background(look.background);
  if (look.bold && !look_->bold) out += capabilities_.bold;
  if (look.reverse && !look_->reverse) out += capabilities_.reverse;
  look_ = look;
}

void FrameWriter::Reset(std::string& out) {
  out += capabilities_.reset;
  look_ = CellLook{};
  // Most resets leave the line-drawing set too (sgr0 holds rmacs); where not, who knows.
  const std::string& leave = capabilities_.leave_line_set;
  if (!leave.empty() && capabilities_.reset.find(leave) != std::string::npos) {
    in_line_set_ = false;
  } else if (!leave.empty()) {
    in_line_set_.reset();
  }
}

void FrameWriter::Glyph(uint8_t character, std::string& out) {
  if (capabilities_.utf8) {
    out += Cp437ToUtf8(character);
    return;
  }
  const std::optional<char> line = Vt100LineOf(character);
  const char drawn = line ? capabilities_.line_set[static_cast<unsigned char>(*line)] : '\0';
  if (drawn != '\0') {
    LineSet(true, out);
    out += drawn;
  } else {
    LineSet(false, out);
    out += NearestAscii(character);
  }
}

void FrameWriter::LineSet(bool in, std::string& out) {
  // Without a leave string the set is never entered; its table is then all zeros, so Glyph prints
  // ASCII.
  if (in_line_set_ == in || capabilities_.leave_line_set.empty()) return;
  out += in ? capabilities_.enter_line_set : capabilities_.leave_line_set;
  in_line_set_ = in;
}

void FrameWriter::Advance(int printed_columns) {
  if (!at_) return;
  // Printing in column 79 of an 80-column terminal gives 80, so the next cell gets an absolute
  // move.
  at_->second += printed_columns;
  // At the right margin the terminal's cursor waits to wrap: where it goes next is not sure.
  if (at_->second >= columns_) at_.reset();
}

}  // namespace pc
