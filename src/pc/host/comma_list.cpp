/*
 * Splits in one left-to-right pass that only ever grows the last field, so "a,,b,c" gives "a,b"
 * and "c".
 */
#include "pc/host/comma_list.h"

namespace pc {

std::vector<std::string> SplitCommaList(std::string_view text) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') {
      fields.back() += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == ',') {
      fields.back() += ',';
      ++i;
    } else {
      fields.emplace_back();
    }
  }
  return fields;
}

}  // namespace pc
