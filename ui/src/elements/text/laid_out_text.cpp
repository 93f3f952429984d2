/*
 * Answers geometry questions about lines that are already laid out by walking their glyphs and
 * caret positions, and converts between character indices and UTF-8 byte offsets. Hit tests go
 * from a point to a line and then to a glyph or caret boundary; the reverse queries go from an
 * index to a line and then to an x. The class holds only a span, so the lines must outlive it. A
 * point off the glyphs has no character, while a caret position is clamped above and below the
 * text.
 */
#include "elements/text/laid_out_text.h"

#include <cmath>

namespace kivoui::elements::text {

float LaidOutText::height() const {
  float h = 0;
  for (const auto& line : lines_) h += line_height(line);
  return h;
}

// Adds up the lines before this one, so lines of unequal height stack correctly; a number past the
// last line gives the full height.
float LaidOutText::line_top(std::size_t line) const {
  float top = 0;
  for (std::size_t i = 0; i < line && i < lines_.size(); ++i) top += line_height(lines_[i]);
  return top;
}

float LaidOutText::row_height() const { return lines_.empty() ? 0 : line_height(lines_.front()); }

std::optional<std::size_t> LaidOutText::char_at(Vec2 point) const {
  if (lines_.empty()) return std::nullopt;
  std::size_t line_index = 0;
  // Unwrapped text skips the y test, so a point at any height is matched against the first line.
  if (wrapped_) {
    if (point.y < 0) return std::nullopt;
    float bottom = 0;
    for (line_index = 0; line_index < lines_.size(); ++line_index) {
      bottom += line_height(lines_[line_index]);
      if (bottom >= point.y) break;
    }
    if (line_index == lines_.size()) return std::nullopt;
  }
  const auto& line = lines_[line_index];
  if (point.x < 0 || point.x >= line.width) return std::nullopt;
  std::optional<std::size_t> found;
  for (const auto& run : line.runs)
    for (const auto& glyph : run.glyphs)
      if (glyph.position_along_baseline.x <= point.x) found = glyph.index;
  return found;
}

std::optional<TextPosition> LaidOutText::position_at(Vec2 point) const {
  if (lines_.empty()) return std::nullopt;
  if (point.y < 0) return TextPosition{0, 0};
  if (point.y > height()) return TextPosition{lines_.size() - 1, end_index(lines_.size() - 1)};
  std::size_t line = 0;
  if (wrapped_) {
    float h = row_height();
    // Rows are found by division with the first line's height: at 20 per row, y = 45 gives row 2.
    // The test on h avoids dividing by zero.
    line = h > 0 ? static_cast<std::size_t>(std::floor(point.y / h)) : 0;
    if (line >= lines_.size()) return std::nullopt;
  }
  return TextPosition{line, caret_index(line, point.x)};
}

// Lines are tried in order, so with `include_end` an index that ends one line and opens the next
// goes to the earlier line.
std::optional<std::size_t> LaidOutText::line_of(std::size_t index, bool include_end) const {
  for (std::size_t l = 0; l < lines_.size(); ++l) {
    for (const auto& caret : lines_[l].caret_positions)
      if (caret.start_offset <= index && index <= caret.last_offset) return l;
    if (include_end && index == end_index(l)) return l;
  }
  return std::nullopt;
}

std::optional<float> LaidOutText::x_of(std::size_t line, std::size_t index) const {
  if (line >= lines_.size()) return std::nullopt;
  for (const auto& run : lines_[line].runs)
    for (const auto& glyph : run.glyphs)
      if (glyph.index == index) return glyph.position_along_baseline.x;
  // An index without a glyph of its own, such as one inside a cluster, takes the x of the caret
  // that covers it.
  for (const auto& caret : lines_[line].caret_positions)
    if (caret.start_offset <= index && index <= caret.last_offset) return caret.position_in_line;
  return std::nullopt;
}

float LaidOutText::x_or_end(std::size_t line, std::size_t index) const {
  if (auto x = x_of(line, index)) return *x;
  return line < lines_.size() ? lines_[line].width : 0;
}

std::size_t LaidOutText::caret_index(std::size_t line, float x) const {
  const auto& l = lines_[line];
  // The line's end is the first candidate and only a strictly smaller distance replaces it, so
  // ties go to the end. With carets at 0 and 10 and a width of 20, x = 15 is 5 from both 10 and 20
  // and gives the end.
  std::size_t best = end_index(line);
  float best_distance = std::abs(l.width - x);
  for (const auto& caret : l.caret_positions) {
    float d = std::abs(caret.position_in_line - x);
    if (d < best_distance) {
      best_distance = d;
      best = caret.start_offset;
    }
  }
  return best;
}

// The line number is not checked here or in `end_index` and must be valid; a line without carets
// gives 0.
std::size_t LaidOutText::first_index(std::size_t line) const {
  const auto& carets = lines_[line].caret_positions;
  return carets.empty() ? 0 : carets.front().start_offset;
}

std::size_t LaidOutText::end_index(std::size_t line) const {
  const auto& l = lines_[line];
  if (l.caret_positions.empty()) return 0;
  const auto& last = l.caret_positions.back();
  // An end caret (after a paragraph break, or of an empty line) already stands past the line.
  bool end_caret = last.start_offset == last.last_offset && last.position_in_line >= l.width;
  // A last caret covering characters 4 to 5 gives 6, while an end caret standing at 7 gives 7
  // itself.
  return end_caret ? last.start_offset : last.last_offset + 1;
}

// UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte "é" counts
// once.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::size_t byte_of_char(std::string_view s, std::size_t index) {
  std::size_t n = 0;
  for (std::size_t b = 0; b < s.size(); ++b) {
    if ((static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) continue;
    if (n++ == index) return b;
  }
  return s.size();
}

// Indices past the text are cut at its end, and an end at or before the start gives an empty
// string.
std::string char_substring(std::string_view s, std::size_t start, std::size_t end) {
  std::size_t from = byte_of_char(s, start);
  std::size_t to = byte_of_char(s, end);
  return to > from ? std::string(s.substr(from, to - from)) : std::string();
}

std::size_t char_of_byte(std::string_view s, std::size_t byte) {
  std::size_t n = 0;
  for (std::size_t b = 0; b < s.size() && b < byte; ++b)
    if ((static_cast<unsigned char>(s[b]) & 0xC0) != 0x80) ++n;
  return n;
}

char32_t char_at_index(std::string_view s, std::size_t index) {
  std::size_t b = byte_of_char(s, index);
  if (b >= s.size()) return 0;
  auto c = static_cast<unsigned char>(s[b]);
  // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits.
  // For E2 82 AC, two bytes follow, the mask 0x0F leaves 2, and the loop builds 0x20AC. A sequence
  // cut off by the end of the text stops early.
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int i = 1; i <= extra && b + i < s.size(); ++i) cp = cp << 6 | (static_cast<unsigned char>(s[b + i]) & 0x3F);
  return cp;
}

}  // namespace kivoui::elements::text
