// The length-prefixed text of the program: a fixed maximum, longer texts keep their start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The text lies inside the object, without a terminating zero, so its end is known only from the
// length.
template <size_t Max>
class PString {
  static_assert(Max >= 1 && Max <= 255, "a length byte holds at most 255");

 public:
  PString() = default;
  PString(std::string_view text) { Assign(text); }  // NOLINT: texts convert as in Pascal
  PString(const char* text) { Assign(text); }       // NOLINT
  // Converts between different maxima and may cut the text; for the same Max the implicit copy
  // constructor is used, as a template never is one.
  template <size_t Other>
  PString(const PString<Other>& other) { Assign(other.view()); }  // NOLINT

  void Assign(std::string_view text) {
    // The clamp comes before the cast, so the length fits its byte: a PString<4> given "trackdup"
    // holds 4 and "trac".
    length_ = static_cast<uint8_t>(text.size() < Max ? text.size() : Max);
    // Bytes past the new length stay: "ABCD" followed by "X" leaves "XBCD" in the array.
    std::memcpy(chars_, text.data(), length_);
  }
  PString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  PString& operator=(const char* text) {
    Assign(text);
    return *this;
  }
  template <size_t Other>
  PString& operator=(const PString<Other>& other) {
    Assign(other.view());
    return *this;
  }

  // The view points into this object, so it must not outlive it, and a later Assign changes the
  // text under it.
  std::string_view view() const { return {chars_, length_}; }
  std::string str() const { return std::string(view()); }
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Counts from 0, unlike a Pascal string; i must be below size().
  char operator[](size_t i) const { return chars_[i]; }
  static constexpr size_t max_size() { return Max; }

  // Comparisons are exact: case and blanks count.
  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
  template <size_t Other>
  friend bool operator==(const PString& a, const PString<Other>& b) { return a.view() == b.view(); }

 private:
  uint8_t length_ = 0;
  char chars_[Max] = {};
};

using PathString = PString<255>;
using TypeString = PString<4>;
