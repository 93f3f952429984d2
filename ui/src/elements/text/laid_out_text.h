// Geometry of laid-out text: which character lies under a point, where a character is drawn, and
// character-index conversions. Positions are character indices; points are relative to the top
// left of the text. Every line is `font_size` × `line_height_ratio` tall.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text_layout/line.h"

namespace kivoui::elements::text {

struct TextPosition {
  std::size_t line = 0;
  std::size_t index = 0;  // character index in the whole text
  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

inline float line_height(const text_layout::Line& line) { return line.font_size * line.line_height_ratio; }

class LaidOutText {
 public:
  explicit LaidOutText(std::span<const text_layout::Line> lines, bool wrapped) : lines_(lines), wrapped_(wrapped) {}

  std::span<const text_layout::Line> lines() const { return lines_; }
  float height() const;
  float line_top(std::size_t line) const;

  // The character of the last glyph at or left of x; wrapped text also needs y on a line.
  std::optional<std::size_t> char_at(Vec2 point) const;
  // The nearest caret boundary to the point; above the text is its start, below it its end.
  std::optional<TextPosition> position_at(Vec2 point) const;
  // The line that holds the character; with `include_end` the index one past a line's last
  // character belongs to it as well.
  std::optional<std::size_t> line_of(std::size_t index, bool include_end) const;
  // Where the character starts on the line; none when the line does not draw it.
  std::optional<float> x_of(std::size_t line, std::size_t index) const;
  // Like `x_of`, but the line's end when the character is not on it.
  float x_or_end(std::size_t line, std::size_t index) const;
  // The caret boundary nearest to x within the line.
  std::size_t caret_index(std::size_t line, float x) const;
  std::size_t first_index(std::size_t line) const;
  // One past the line's last character.
  std::size_t end_index(std::size_t line) const;

 private:
  float row_height() const;
  std::span<const text_layout::Line> lines_;
  bool wrapped_;
};

std::size_t char_count(std::string_view text);
// The byte offset of a character index (the text's size past its end).
std::size_t byte_of_char(std::string_view text, std::size_t index);
std::string char_substring(std::string_view text, std::size_t start, std::size_t end);
// The character of a byte offset (counting a character that starts before it).
std::size_t char_of_byte(std::string_view text, std::size_t byte);
char32_t char_at_index(std::string_view text, std::size_t index);

}  // namespace kivoui::elements::text
