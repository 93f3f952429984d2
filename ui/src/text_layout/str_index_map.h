// Character and byte index maps of one text, built in one walk over its characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivoui::text_layout {

struct StrIndexMap {
  std::vector<std::size_t> char_to_byte;                    // byte offset of every character
  std::unordered_map<std::size_t, std::size_t> byte_to_char;  // character start byte to its index

  explicit StrIndexMap(std::string_view text);
  std::size_t char_count() const { return char_to_byte.size(); }
  std::optional<std::size_t> char_at_byte(std::size_t byte) const {
    auto it = byte_to_char.find(byte);
    if (it == byte_to_char.end()) return std::nullopt;
    return it->second;
  }
};

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for stray continuation bytes).
std::size_t utf8_length(unsigned char lead);
// Decodes the character at `at`; U+FFFD for a malformed sequence.
char32_t decode_utf8(std::string_view text, std::size_t at);

}  // namespace kivoui::text_layout
