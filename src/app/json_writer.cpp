#include "app/json_writer.h"

#include <algorithm>

#include "pc/host/printable.h"

namespace app {

namespace {

bool GoesAsItIs(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t taken = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    for (size_t i = 0; i < 3; ++i) group = group << 8 | (i < taken ? static_cast<uint8_t>(bytes[at + i]) : 0);
    for (size_t i = 0; i < 4; ++i) text += i <= taken ? kDigits[(group >> (18 - 6 * i)) & 0x3F] : '=';
  }
  return text;
}

constexpr size_t kPiece = 1 << 16;

// "\u00XX" for a character below U+0100.
std::string Escaped(uint32_t code) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("\\u00") + kHex[code >> 4] + kHex[code & 0xF];
}

}  // namespace

void JsonWriter::NewLine() {
  text_ += '\n';
  text_.append(2 * open_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  // The key has already placed the comma and indentation, so its value follows the colon directly.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (open_.empty()) return;
  Open& open = open_.back();
  if (!open.empty) text_ += open.one_line ? ", " : ",";
  if (!open.one_line) NewLine();
  open.empty = false;
}

JsonWriter& JsonWriter::Begin(char open, char close, Layout layout) {
  BeforeValue();
  text_ += open;
  // Whatever lies inside a one-line value stays on its line.
  const bool one_line = layout == Layout::kOneLine || (!open_.empty() && open_.back().one_line);
  open_.push_back({close, one_line});
  return *this;
}

JsonWriter& JsonWriter::End() {
  const Open open = open_.back();
  open_.pop_back();
  if (!open.one_line && !open.empty) NewLine();
  text_ += open.close;
  if (open_.empty()) text_ += '\n';
  if (sink_ && (open_.empty() || text_.size() >= kPiece)) {
    sunk_ = sunk_ && sink_(text_);
    text_.clear();
  }
  return *this;
}

JsonWriter& JsonWriter::BeginObject(Layout layout) { return Begin('{', '}', layout); }
JsonWriter& JsonWriter::EndObject() { return End(); }
JsonWriter& JsonWriter::BeginArray(Layout layout) { return Begin('[', ']', layout); }
JsonWriter& JsonWriter::EndArray() { return End(); }

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  Quote(name);
  text_ += ": ";
  after_key_ = true;
  key_ = name;
  return *this;
}

bool JsonWriter::Quote(std::string_view text) {
  bool utf8 = true;
  text_ += '"';
  while (!text.empty()) {
    // Printable ASCII goes as it is, a run at a time.
    const size_t plain = static_cast<size_t>(std::find_if_not(text.begin(), text.end(), GoesAsItIs) - text.begin());
    text_.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    uint32_t code = 0;
    const size_t length = pc::Utf8Sequence(text, &code);
    if (length == 0) {
      text_ += "\\ufffd";
      utf8 = false;
      text.remove_prefix(1);
      continue;
    }
    switch (code) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\n': text_ += "\\n"; break;
      case '\t': text_ += "\\t"; break;
      case '\r': text_ += "\\r"; break;
      case '\b': text_ += "\\b"; break;
      case '\f': text_ += "\\f"; break;
      default:
        // DEL and the C1 controls escaped too: the JSON stays safe to show on a terminal.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) text_ += Escaped(code);
        else text_.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  text_ += '"';
  return utf8;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  const bool member = after_key_;
  const std::string name = std::move(key_);
  BeforeValue();
  if (!Quote(text) && member) Key(name + "_base64").String(Base64(text));
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

}  // namespace app
