// The video service: INT 10h and the 80 x 25 colour text screen in video memory at
// B800:0000, with the cursor and colours the text facility writes in.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/core/interrupt_vectors.h"
#include "pc/core/memory.h"
#include "pc/registers.h"
#include "pc/core/wait_watch.h"

namespace pc {

// Where the next character goes (1-based) and the colours it gets.
struct TextCursor {
  int column = 1, row = 1;
  uint8_t attribute = 0x07;  // light grey on black
};

class Video {
 public:
  static constexpr int kColumns = 80, kRows = 25;

  // A blank screen, light grey on black.
  Video(Memory& memory, WaitWatch& watch);
  void Install(InterruptVectors& vectors);
  void Interrupt10(Registers& regs);

  TextCursor& cursor() { return cursor_; }
  const TextCursor& cursor() const { return cursor_; }
  bool cursor_visible() const;

  // Writing at the cursor, as the text facility does; every write is screen output.
  void WriteChar(uint8_t character);  // wraps at column 80, scrolls after the last cell
  void LineBreak();
  void Clear();  // in the current colours, cursor home

  uint8_t CellCharacter(int column, int row) const;
  uint8_t CellAttribute(int column, int row) const;
  const uint8_t* cells() const;  // kColumns x kRows cells, character then attribute
  // Grows with every write into video memory, by this service or anything else: while it
  // stands still, the screen is what it was.
  uint64_t changes() const { return memory_.watched_writes(screen_watch_); }
  // Whether row `row` (1-25) shows these characters side by side (00h shows as the blank
  // 20h does).
  bool RowShows(int row, std::string_view cp437_text) const;
  std::string RowText(int row) const;  // one row of 80 characters, as UTF-8
  // The rows, trailing blanks cut, trailing blank rows left out, as UTF-8.
  std::string ScreenText() const;
  // Every row whole, each ended by a line break: the form of a screen dump.
  std::string AllRows() const;
  // The attribute of every cell in hex, a row a line: the form of a colours dump.
  std::string AllAttributes() const;

 private:
  static uint32_t CellAddress(int column, int row);
  void NextRow();
  void ScrollUp();
  void Blank(int row);

  Memory& memory_;
  WaitWatch& watch_;
  int screen_watch_;
  TextCursor cursor_;
  uint8_t cursor_start_ = 0x0D, cursor_end_ = 0x0F;
};

}  // namespace pc
