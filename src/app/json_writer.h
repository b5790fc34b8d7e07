// A small JSON writer: objects and arrays laid out one member a line, or on one line for
// the small ones, with strings escaped as RFC 8259 has it, so that a reader gets back the
// very text, whatever bytes it holds.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class JsonWriter {
 public:
  enum class Layout { kLines, kOneLine };
  using Sink = std::function<bool(std::string_view piece)>;

  JsonWriter() = default;
  // Hands the text to `sink` in pieces of some 64 KB as it goes, and the rest once the
  // outermost value is closed, so that a long text is never held whole.
  explicit JsonWriter(Sink sink) : sink_(std::move(sink)) {}

  JsonWriter& BeginObject(Layout layout = Layout::kLines);
  JsonWriter& EndObject();
  JsonWriter& BeginArray(Layout layout = Layout::kLines);
  JsonWriter& EndArray();
  // The next value is the member of this name.
  JsonWriter& Key(std::string_view name);
  // A text from outside. Valid UTF-8 comes back exact from any JSON reader; each byte that
  // is not stands as U+FFFD, and a member's value is then followed by the member NAME_base64
  // with the text's bytes in base64 (RFC 4648), which `base64 -d` turns back into them.
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The text so far (with a sink: not yet handed to it), ended by a line break once the
  // outermost value is closed.
  const std::string& text() const { return text_; }
  // With a sink: false once it refused a piece.
  bool sunk() const { return sunk_; }

 private:
  struct Open {
    char close;
    bool one_line;
    bool empty = true;
  };
  void BeforeValue();
  JsonWriter& Begin(char open, char close, Layout layout);
  JsonWriter& End();
  void NewLine();
  bool Quote(std::string_view text);  // false when a byte was not UTF-8

  std::string text_;
  std::vector<Open> open_;
  bool after_key_ = false;
  std::string key_;  // the member's name while its value is written
  Sink sink_;
  bool sunk_ = true;
};

}  // namespace app
