// The command editor's immutable text value: a shared string, a chunk tree that indexes it by
// characters, bytes and rows, and the character range of the string the value stands for.
//
// Offsets are counted in Unicode scalar values. Every `Chars` chunk holds characters of one
// UTF-8 width and no line break, and every line break is a chunk of its own, so a position found
// at a chunk's start is corrected inside the chunk by arithmetic alone.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/view/model/buffer/text_style.h"
#include "lib.h"

namespace kivo::editor::buffer {

struct TextSummary;
inline const TextSummary& text_summary_of(const TextSummary& summary) { return summary; }

// A row and a column in characters, ordered by row first.
struct Point {
  std::uint32_t row = 0;
  std::uint32_t column = 0;

  // The point reached by moving over a text whose extent is `other`.
  Point& operator+=(const Point& other) {
    if (other.row > 0) {
      row += other.row;
      column = other.column;
    } else {
      column += other.column;
    }
    return *this;
  }
  friend Point operator+(Point a, const Point& b) { return a += b; }
  auto operator<=>(const Point&) const = default;
  bool operator==(const Point&) const = default;

  template <class S>
  void add_summary(const S& summary);
};

struct TextSummary {
  std::uint64_t chars = 0;
  std::uint64_t bytes = 0;
  Point lines;
  std::uint32_t first_line_len = 0;
  // The end of the longest row; among rows of equal length the earliest.
  Point rightmost_point;

  // Becomes the summary of this text followed by `other`'s.
  TextSummary& operator+=(const TextSummary& other) {
    const std::uint32_t joined = lines.column + other.first_line_len;
    if (joined > rightmost_point.column) rightmost_point = Point{lines.row, joined};
    if (other.rightmost_point.column > rightmost_point.column) rightmost_point = lines + other.rightmost_point;
    if (lines.row == 0) first_line_len += other.first_line_len;
    chars += other.chars;
    bytes += other.bytes;
    lines += other.lines;
    return *this;
  }
  bool operator==(const TextSummary&) const = default;

  // As a cursor dimension over trees whose summary holds a text summary.
  template <class S>
  void add_summary(const S& summary) {
    *this += text_summary_of(summary);
  }
};

template <class S>
void Point::add_summary(const S& summary) {
  *this += text_summary_of(summary).lines;
}

struct CharOffset {
  std::uint64_t value = 0;
  template <class S>
  void add_summary(const S& summary) {
    value += text_summary_of(summary).chars;
  }
  auto operator<=>(const CharOffset&) const = default;
};

struct ByteOffset {
  std::uint64_t value = 0;
  template <class S>
  void add_summary(const S& summary) {
    value += text_summary_of(summary).bytes;
  }
  auto operator<=>(const ByteOffset&) const = default;
};

// A line break, or a run of characters of one UTF-8 width without a line break.
struct TextChunk {
  using Summary = TextSummary;
  enum class Kind : std::uint8_t { Newline, Chars };
  Kind kind = Kind::Newline;
  std::uint8_t char_size = 1;
  std::uint64_t len = 1;

  static TextChunk newline() { return {}; }
  static TextChunk chars(std::uint8_t char_size, std::uint64_t len) { return {Kind::Chars, char_size, len}; }
  TextSummary summary() const;
  bool operator==(const TextChunk&) const = default;
};

using ChunkTree = sum_tree::Tree<TextChunk>;

// The number of bytes of the UTF-8 sequence that starts with `lead`.
inline std::uint8_t utf8_width(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Decodes the first character of a non-empty, valid UTF-8 text and drops it from the text.
char32_t pop_front_char(std::string_view& text);
// Decodes the last character of a non-empty, valid UTF-8 text and drops it from the text.
char32_t pop_back_char(std::string_view& text);

class BufferText {
 public:
  // The empty text.
  BufferText();
  // Any string, the empty one included; invalid UTF-8 is replaced (U+FFFD) first, so every
  // offset the chunk tree gives falls on a character boundary.
  static BufferText from_string(std::string text);

  // Range bounds, in characters of the shared string.
  std::uint64_t start() const { return start_; }
  std::uint64_t end() const { return end_; }
  std::uint64_t len() const { return end_ - start_; }
  bool is_empty() const { return start_ == end_; }

  // The same string narrowed to the absolute character range [start, end).
  BufferText slice(std::uint64_t start, std::uint64_t end) const;
  const std::optional<TextStyle>& style() const { return style_ ? *style_ : kNoStyle; }
  BufferText with_style(std::optional<TextStyle> style) const&;
  // A temporary (a fresh slice, say) takes the style without being copied.
  BufferText with_style(std::optional<TextStyle> style) &&;

  // The bytes of the range, and of an absolute character range inside the string.
  std::string_view bytes() const;
  std::string_view bytes_between(std::uint64_t start, std::uint64_t end) const;

  // Absolute character offset -> absolute byte offset; beyond the string, the byte total.
  std::uint64_t byte_offset_for_char(std::uint64_t offset) const;
  // Byte offset -> character offset, both relative to the range start; a byte inside a
  // character maps to that character.
  std::uint64_t char_offset_for_byte(std::uint64_t byte) const;
  // Relative character offset -> point relative to the range start.
  Point point_for_offset(std::uint64_t offset) const;
  // Point relative to the range start -> relative character offset; a column past the end of
  // its row stops at the row's end.
  std::uint64_t offset_for_point(Point point) const;
  // Characters of a row of the range (relative to its first row), line break excluded.
  std::uint32_t line_len(std::uint32_t row) const;
  Point rightmost_point() const;
  // Computed once for each range: fragment summaries are taken on every tree rebuild.
  const TextSummary& summary() const { return summary_; }

  const ChunkTree& chunks() const;

 private:
  // The shared string with its chunk tree, made once by `from_string`.
  struct Storage {
    std::string text;
    ChunkTree chunks;
  };
  std::string_view string() const { return storage_ ? std::string_view(storage_->text) : std::string_view(); }
  // Sets the byte range and the summary from the character range.
  void measure();

  // Null for the empty text: trees default-construct whole arrays of texts, and an empty text
  // must then cost no allocation.
  std::shared_ptr<const Storage> storage_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  // The range in bytes, kept so that reading a fragment's text needs no seek.
  std::uint64_t start_byte_ = 0;
  std::uint64_t end_byte_ = 0;
  TextSummary summary_;
  // Null for unstyled text. Shared, not inline: most text has no style, and a style in place
  // would make every fragment of the buffer's tree a third larger.
  static constexpr std::optional<TextStyle> kNoStyle{};
  std::shared_ptr<const std::optional<TextStyle>> style_;
};

}  // namespace kivo::editor::buffer
