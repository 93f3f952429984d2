// Text that holds nothing but white space.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kivo::text {

// True for empty text and text of ASCII white space only.
inline bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace kivo::text
