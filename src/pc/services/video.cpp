/*
 * Keeps the text screen as pairs of character and attribute bytes in emulated memory, with no
 * second copy: writing fills cells at the cursor, and the row and dump functions read the same
 * cells back. Position and colours live in cursor_, which callers can change directly, while the
 * cursor's shape comes from INT 10h. Characters, line breaks and clears also report activity to
 * the wait watch.
 */
#include "pc/services/video.h"

#include <vector>

#include "pc/core/interrupt_numbers.h"
#include "pc_common/cp437.h"

namespace pc {

namespace {
constexpr uint16_t kEntryOffset = 0xF065;
}  // namespace

Video::Video(Memory& memory, WaitWatch& watch)
    : memory_(memory), watch_(watch), screen_watch_(memory.Watch(CellAddress(1, 1), kColumns * kRows * 2)) {
  for (int row = 1; row <= kRows; ++row) Blank(row);
}

void Video::Install(InterruptVectors& vectors) {
  vectors.Install(vector::kVideo, MakeFarPtr(kRomSegment, kEntryOffset), [this](Registers& r) { Interrupt10(r); });
}

void Video::Interrupt10(Registers& regs) {
  if (regs.ah() == int10::kSetCursorShape) {
    cursor_start_ = regs.ch();
    cursor_end_ = regs.cl();
  }
}

bool Video::cursor_visible() const {
  // Bit 5 of the start line, or a start after the end, hides the cursor.
  return (cursor_start_ & 0x20) == 0 && (cursor_start_ & 0x1F) <= (cursor_end_ & 0x1F);
}

// Column 1 of row 1 is offset 0, and column 80 of row 25 is (24 * 80 + 79) * 2 = 3998. Nothing
// checks the range here, so callers must pass 1-based positions on the screen.
uint32_t Video::CellAddress(int column, int row) {
  return Memory::Linear(kVideoSegment, static_cast<uint16_t>(((row - 1) * kColumns + (column - 1)) * 2));
}

void Video::Blank(int row) {
  for (int column = 1; column <= kColumns; ++column) {
    memory_.SetByte(CellAddress(column, row), ' ');
    memory_.SetByte(CellAddress(column, row) + 1, cursor_.attribute);
  }
}

// Moves every row up by one and blanks row 25 in the current colours.
void Video::ScrollUp() {
  // From the top down, so that each row is read before it is overwritten; from the bottom up, row
  // 25 would be copied into every row.
  for (int row = 1; row < kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      memory_.SetWord(CellAddress(column, row), memory_.Word(CellAddress(column, row + 1)));
    }
  }
  Blank(kRows);
}

void Video::NextRow() {
  cursor_.column = 1;
  if (cursor_.row == kRows) {
    ScrollUp();
  } else {
    ++cursor_.row;
  }
}

void Video::WriteChar(uint8_t character) {
  memory_.SetByte(CellAddress(cursor_.column, cursor_.row), character);
  memory_.SetByte(CellAddress(cursor_.column, cursor_.row) + 1, cursor_.attribute);
  watch_.NoteActivity();
  // The wrap comes at once, not with the next character: after a write to column 80 of row 25 that
  // text already stands on row 24 and the cursor is at column 1 of row 25.
  if (cursor_.column == kColumns) {
    NextRow();
  } else {
    ++cursor_.column;
  }
}

void Video::LineBreak() {
  NextRow();
  watch_.NoteActivity();
}

void Video::Clear() {
  for (int row = 1; row <= kRows; ++row) Blank(row);
  cursor_.column = 1;
  cursor_.row = 1;
  watch_.NoteActivity();
}

uint8_t Video::CellCharacter(int column, int row) const { return memory_.Byte(CellAddress(column, row)); }
uint8_t Video::CellAttribute(int column, int row) const { return memory_.Byte(CellAddress(column, row) + 1); }
const uint8_t* Video::cells() const { return memory_.Raw(CellAddress(1, 1)); }

// The text must lie within the one row, so more than 80 characters never match, while an empty
// text matches any row.
bool Video::RowShows(int row, std::string_view cp437_text) const {
  char characters[kColumns];
  const uint8_t* cell = cells() + (row - 1) * kColumns * 2;
  // 00h shows as the blank it is drawn as.
  for (int column = 0; column < kColumns; ++column, cell += 2)
    characters[column] = static_cast<char>(*cell ? *cell : ' ');
  return std::string_view(characters, kColumns).find(cp437_text) != std::string_view::npos;
}

std::string Video::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) text += Cp437ToUtf8(CellCharacter(column, row));
  return text;
}

std::string Video::AllRows() const {
  std::string out;
  for (int row = 1; row <= kRows; ++row) out += RowText(row) + "\n";
  return out;
}

std::string Video::AllAttributes() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string rows;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const uint8_t attribute = CellAttribute(column, row);
      rows += kHex[attribute >> 4];
      rows += kHex[attribute & 15];
      rows += column < kColumns ? ' ' : '\n';
    }
  }
  return rows;
}

std::string Video::ScreenText() const {
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = RowText(row);
    // A row of blanks has no such position and becomes an empty string. It is still kept, so that
    // blank rows between lines of text survive; those at the end are dropped below.
    size_t end = text.find_last_not_of(' ');
    rows.push_back(end == std::string::npos ? "" : text.substr(0, end + 1));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

}  // namespace pc
