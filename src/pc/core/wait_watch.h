// Whether the program waits for a key, judged only by what the PC sees it do. A program
// that finds the keyboard empty again and again, with no other interrupt, no screen output
// and no time spent in between, does nothing but wait.
#pragma once
#include "pc/core/interrupt_numbers.h"

namespace pc {

class WaitWatch {
 public:
  // The program did something other than look at the keyboard.
  void NoteActivity() { empty_polls_ = 0; }
  void NoteInterrupt(uint8_t number) {
    if (number != vector::kKeyboard) NoteActivity();
  }
  // It looked and found no key.
  void NoteEmptyPoll() { ++empty_polls_; }
  // True when the look being served is one of a program that waits.
  bool Waiting() const { return empty_polls_ >= kLooksOfABusyProgram; }

 private:
  // Looking twice in a row can be one step of a busy program (a look, then another before
  // it acts); a third look with nothing in between is a loop that waits.
  static constexpr int kLooksOfABusyProgram = 2;
  int empty_polls_ = 0;
};

}  // namespace pc
