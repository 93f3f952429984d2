// Character and byte index maps of one text, built in one walk over its characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kivoui::text_layout {

struct StrIndexMap {
  static constexpr std::uint32_t not_a_start = static_cast<std::uint32_t>(-1);

  std::vector<std::size_t> char_to_byte;    // byte offset of every character
  std::vector<std::uint32_t> byte_to_char;  // per byte: the index of the character starting there

  explicit StrIndexMap(std::string_view text);
  std::size_t char_count() const { return char_to_byte.size(); }
  // None for a byte inside a character and for the end of the text.
  std::optional<std::size_t> char_at_byte(std::size_t byte) const {
    if (byte >= byte_to_char.size() || byte_to_char[byte] == not_a_start) return std::nullopt;
    return byte_to_char[byte];
  }
};

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for stray continuation bytes).
std::size_t utf8_length(unsigned char lead);
// Decodes the character at `at`; U+FFFD for a malformed sequence.
char32_t decode_utf8(std::string_view text, std::size_t at);

}  // namespace kivoui::text_layout
