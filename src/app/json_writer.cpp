/*
 * Builds JSON as one growing string, with a stack of the objects and arrays still open. Each value
 * passes through BeforeValue, which writes the comma and line break its container needs. Begin and
 * End calls must pair up, and inside an object a Key comes before each value.
 */
#include "app/json_writer.h"

#include "pc/host/printable.h"

namespace app {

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
  // The container is off the stack by now, so its bracket is indented like the line that opened
  // it; an empty one closes at once, as {}.
  if (!open.one_line && !open.empty) NewLine();
  text_ += open.close;
  if (open_.empty()) text_ += '\n';
  return *this;
}

JsonWriter& JsonWriter::BeginObject(Layout layout) { return Begin('{', '}', layout); }
JsonWriter& JsonWriter::EndObject() { return End(); }
JsonWriter& JsonWriter::BeginArray(Layout layout) { return Begin('[', ']', layout); }
JsonWriter& JsonWriter::EndArray() { return End(); }

JsonWriter& JsonWriter::Key(std::string_view name) {
  String(name);
  text_ += ": ";
  // Set only after String, whose own BeforeValue would otherwise use the flag up and leave out the
  // comma before the name.
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  // Printable leaves no control byte and no broken UTF-8, so only quotes and backslashes remain.
  text_ += '"';
  for (char c : pc::Printable(text)) {
    if (c == '"' || c == '\\') text_ += '\\';
    text_ += c;
  }
  text_ += '"';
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
