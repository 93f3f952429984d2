/*
 * Maps between character and byte positions in UTF-8 text and decodes single characters. The
 * constructor builds tables only for non-ASCII text, stepping by utf8_length, which decode_utf8
 * also uses.
 */
#include "text_layout/str_index_map.h"

#include <algorithm>

namespace kivoui::text_layout {

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xe) return 3;
  if ((lead >> 3) == 0x1e) return 4;
  return 1;
}

char32_t decode_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t n = utf8_length(lead);
  if (n == 1) return lead < 0x80 ? lead : 0xfffd;
  if (at + n > text.size()) return 0xfffd;
  // Keeps the lead's payload bits: the mask is 0x1f for n = 2, 0x0f for 3, 0x07 for 4.
  char32_t ch = lead & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xc0) != 0x80) return 0xfffd;
    ch = (ch << 6) | (c & 0x3f);
  }
  return ch;
}

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

StrIndexMap::StrIndexMap(std::string_view text) {
  if (is_ascii(text)) {
    ascii_ = true;
    count_ = text.size();
    return;
  }
  char_to_byte_.reserve(text.size());
  // Bytes the walk steps over keep this marker, so char_at_byte returns none for them.
  byte_to_char_.assign(text.size(), not_a_start);
  for (std::size_t at = 0; at < text.size();) {
    byte_to_char_[at] = static_cast<std::uint32_t>(char_to_byte_.size());
    char_to_byte_.push_back(at);
    // The cap ends a truncated last sequence at the text's end: a final 0xe2 advances by 1, not 3.
    at += std::min(utf8_length(static_cast<unsigned char>(text[at])), text.size() - at);
  }
  count_ = char_to_byte_.size();
}

}  // namespace kivoui::text_layout
