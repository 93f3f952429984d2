// Word boundaries within one line of text: which characters end a word, character cursors that
// read a line forwards or backwards from a character offset, the conversions between character
// offsets, (row, column) points and byte offsets, and the scan to the next word boundary that
// double-click selection and word navigation use.
//
// Offsets count characters (UTF-8 sequences).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kivoui::text_layout {

// Unicode White_Space.
bool is_white_space(char32_t c);

// Which characters end a word.
class WordBoundaryPolicy {
 public:
  enum class Kind : std::uint8_t { standard, white_space_or_listed, white_space_only };

  // White space, ASCII punctuation other than "_", and the guillemets (`is_word_separator`).
  WordBoundaryPolicy() = default;
  static WordBoundaryPolicy white_space_or(std::unordered_set<char32_t> listed) {
    WordBoundaryPolicy p;
    p.kind_ = Kind::white_space_or_listed;
    p.listed_ = std::move(listed);
    return p;
  }
  static WordBoundaryPolicy white_space_only() {
    WordBoundaryPolicy p;
    p.kind_ = Kind::white_space_only;
    return p;
  }

  bool ends_word(char32_t c) const;
  Kind kind() const { return kind_; }

 private:
  Kind kind_ = Kind::standard;
  std::unordered_set<char32_t> listed_;
};

struct TextPoint {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  friend bool operator==(TextPoint, TextPoint) = default;
};

// Reads one line from a character offset: forwards the characters from it to the end,
// backwards the characters before it, nearest first. Refers to the text and to the policy it
// was given; both must outlive it.
class CharCursor {
 public:
  enum class Direction : std::uint8_t { forward, backward };

  CharCursor(std::string_view text, std::size_t byte, std::size_t offset, Direction direction)
      : text_(text), byte_(byte), offset_(offset), direction_(direction) {}

  std::optional<char32_t> peek();
  void consume();
  void use_policy(const WordBoundaryPolicy& policy) { policy_ = &policy; }

  const WordBoundaryPolicy& policy() const { return *policy_; }
  std::size_t offset() const { return offset_; }
  Direction direction() const { return direction_; }
  std::string_view text() const { return text_; }

  bool in_word = false;
  bool end_reported = false;

 private:
  static const WordBoundaryPolicy standard_policy;

  std::string_view text_;
  std::size_t byte_;  // of the next character forwards, or just after the next one backwards
  std::size_t offset_;
  Direction direction_;
  std::optional<std::pair<char32_t, std::size_t>> peeked_;  // the character and its length
  const WordBoundaryPolicy* policy_ = &standard_policy;
};

namespace one_line_text {

// Errors carry "Offset N out of bounds; char length is M".
std::expected<CharCursor, std::string> chars_at(std::string_view text, std::size_t offset);
std::expected<CharCursor, std::string> reversed_chars_at(std::string_view text, std::size_t offset);
std::expected<TextPoint, std::string> offset_to_point(std::string_view text, std::size_t offset);
// Errors: "Row N out of bounds; str only has 1 row", "Column N out of bounds; char length is M".
std::expected<std::size_t, std::string> point_to_offset(std::string_view text, TextPoint point);
// The characters before `byte` when it lies on a character boundary; none inside a character or
// beyond the end.
std::optional<std::size_t> char_index_of_byte(std::string_view text, std::size_t byte);

}  // namespace one_line_text

// The next word boundary in the cursor's direction: skips word-ending characters, passes one
// word and stops before the first word-ending character behind it, or at the end of the text
// (reported once). Repeated calls continue from where the last one stopped.
std::optional<TextPoint> word_boundary_scan(CharCursor& cursor);

// Where a selection end at character `at` snaps to when it grows by words: one scan backwards
// from `at` for the start, forwards for the end; none when the offset is out of range.
std::optional<std::size_t> word_boundary(std::string_view text, std::size_t at, bool start,
                                         const WordBoundaryPolicy& policy);

}  // namespace kivoui::text_layout
