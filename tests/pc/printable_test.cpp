/*
 * Compares what Printable returns with the text expected: control characters and malformed UTF-8
 * become one \x escape per byte, while backslashes and well-formed printable characters stay.
 */
#include "pc/host/printable.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(Printable, EscapesWhatATerminalWouldObeyAndKeepsTheRest) {
  // The explicit length 14 keeps the text beyond its NUL. Literals such as "\x9b" "2J" are split
  // because a hex escape would swallow the digit 2.
  struct Case {
    std::string_view text, shown;
  } cases[] = {
      {"C:\\DISK1.DAT a.img", "C:\\DISK1.DAT a.img"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {std::string_view("nul\0cr\rlf\ntab\t", 14), "nul\\x00cr\\x0dlf\\x0atab\\x09"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x92\xbe \xc2\xa0", "caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x92\xbe \xc2\xa0"},
      {"csi \xc2\x9b" "31m", "csi \\xc2\\x9b31m"},      // U+009B, the C1 form of ESC [
      {"lone \x9b" "2J", "lone \\x9b2J"},               // the 8-bit C1 byte itself
      {"cut \xe2\x96", "cut \\xe2\\x96"},               // a sequence cut short
      {"overlong \xc0\x9b \xe0\x82\x9b", "overlong \\xc0\\x9b \\xe0\\x82\\x9b"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << Printable(c.text);
}

}  // namespace
}  // namespace pc
