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

  explicit StrIndexMap(std::string_view text);
  std::size_t char_count() const { return count_; }
  // Byte offset of character `c` (below `char_count()`).
  std::size_t byte_of_char(std::size_t c) const { return ascii_ ? c : char_to_byte_[c]; }
  // None for a byte inside a character and for the end of the text.
  std::optional<std::size_t> char_at_byte(std::size_t byte) const {
    if (ascii_) return byte < count_ ? std::optional<std::size_t>(byte) : std::nullopt;
    if (byte >= byte_to_char_.size() || byte_to_char_[byte] == not_a_start) return std::nullopt;
    return byte_to_char_[byte];
  }

 private:
  // ASCII text, where characters and bytes coincide, needs no tables.
  bool ascii_ = false;
  std::size_t count_ = 0;
  std::vector<std::size_t> char_to_byte_;    // byte offset of every character
  std::vector<std::uint32_t> byte_to_char_;  // per byte: the index of the character starting there
};

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for stray continuation bytes).
std::size_t utf8_length(unsigned char lead);
// Whether every byte is below 0x80.
bool is_ascii(std::string_view text);
// Decodes the character at `at`; U+FFFD for a malformed sequence.
char32_t decode_utf8(std::string_view text, std::size_t at);

}  // namespace kivoui::text_layout
