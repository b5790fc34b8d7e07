// A small JSON writer: objects and arrays laid out one member a line, or on one line for
// the small ones, with strings made safe from whatever bytes they come with.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class JsonWriter {
 public:
  enum class Layout { kLines, kOneLine };

  JsonWriter& BeginObject(Layout layout = Layout::kLines);
  JsonWriter& EndObject();
  JsonWriter& BeginArray(Layout layout = Layout::kLines);
  JsonWriter& EndArray();
  // The next value is the member of this name.
  JsonWriter& Key(std::string_view name);
  // A text from outside: bytes that Printable escapes arrive escaped.
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The text so far, ended by a line break once the outermost value is closed.
  const std::string& text() const { return text_; }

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

  std::string text_;
  std::vector<Open> open_;
  bool after_key_ = false;
};

}  // namespace app
