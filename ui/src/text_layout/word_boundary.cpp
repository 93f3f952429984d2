/*
 * Finds word boundaries by walking a UTF-8 line one character at a time. `chars_at` and
 * `reversed_chars_at` turn a character offset into a `CharCursor` whose byte and character
 * positions then move in step. `word_boundary_scan` peeks at the next character, asks the cursor's
 * policy whether it ends a word, and either consumes it or stops. Progress lives in the cursor, so
 * repeated scans continue along the line, while `word_boundary` makes a fresh cursor for a single
 * scan. The text is expected to be valid UTF-8.
 */
#include "text_layout/word_boundary.h"

#include "text_layout/word_separator.h"

namespace kivoui::text_layout {

namespace {

bool continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char b : text) n += !continuation(b);
  return n;
}

// The lead byte gives the length, `0x7f >> len` strips its length bits, and each later byte adds
// six bits. For é, bytes C3 A9, that is 3 shifted left by 6 and combined with 0x29, giving 0xE9.
// `byte` must be below the text's size; a sequence cut short by the end is clipped to the bytes
// present.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t byte) {
  const auto b0 = static_cast<unsigned char>(text[byte]);
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xe0 ? 2 : b0 < 0xf0 ? 3 : 4;
  if (byte + len > text.size()) len = text.size() - byte;
  char32_t c = len == 1 ? b0 : (b0 & (0x7f >> len));
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(text[byte + i]) & 0x3f);
  return {c, len};
}

std::string out_of_bounds(std::size_t offset, std::size_t count) {
  return "Offset " + std::to_string(offset) + " out of bounds; char length is " + std::to_string(count);
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
         c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool WordBoundaryPolicy::ends_word(char32_t c) const {
  switch (kind_) {
    case Kind::standard: return is_word_separator(c);
    case Kind::white_space_or_listed: return is_white_space(c) || listed_.contains(c);
    case Kind::white_space_only: return is_white_space(c);
  }
  return false;
}

const WordBoundaryPolicy CharCursor::standard_policy{};

// The decoded character stays cached until `consume`, so peeking again returns the same one
// without decoding.
std::optional<char32_t> CharCursor::peek() {
  if (!peeked_) {
    if (direction_ == Direction::forward) {
      if (byte_ >= text_.size()) return std::nullopt;
      peeked_ = decode(text_, byte_);
    } else {
      if (byte_ == 0) return std::nullopt;
      std::size_t start = byte_ - 1;
      while (start > 0 && continuation(static_cast<unsigned char>(text_[start]))) --start;
      peeked_ = decode(text_, start);
      // The length is the distance stepped back, so `consume` lands exactly on this character's
      // first byte.
      peeked_->second = byte_ - start;
    }
  }
  return peeked_->first;
}

void CharCursor::consume() {
  if (!peek()) return;
  if (direction_ == Direction::forward) {
    byte_ += peeked_->second;
    ++offset_;
  } else {
    byte_ -= peeked_->second;
    --offset_;
  }
  peeked_.reset();
}

namespace one_line_text {

std::expected<CharCursor, std::string> chars_at(std::string_view text, std::size_t offset) {
  const std::size_t count = char_count(text);
  if (offset > count) return std::unexpected(out_of_bounds(offset, count));
  std::size_t byte = 0;
  // In "aé b", offset 2 passes the bytes of a and é and stops at byte 3. An offset equal to the
  // count never breaks out, which leaves `byte` at the end of the text.
  for (std::size_t seen = 0; byte < text.size(); ++byte) {
    if (continuation(static_cast<unsigned char>(text[byte]))) continue;
    if (seen++ == offset) break;
  }
  return CharCursor(text, byte, offset, CharCursor::Direction::forward);
}

std::expected<CharCursor, std::string> reversed_chars_at(std::string_view text, std::size_t offset) {
  const std::size_t count = char_count(text);
  if (offset > count) return std::unexpected(out_of_bounds(offset, count));
  // Back from the end over the characters at and after the offset.
  std::size_t byte = text.size();
  for (std::size_t left = count - offset; left > 0; --left) {
    --byte;
    while (byte > 0 && continuation(static_cast<unsigned char>(text[byte]))) --byte;
  }
  return CharCursor(text, byte, offset, CharCursor::Direction::backward);
}

std::expected<TextPoint, std::string> offset_to_point(std::string_view text, std::size_t offset) {
  const std::size_t count = char_count(text);
  if (offset > count) return std::unexpected(out_of_bounds(offset, count));
  return TextPoint{0, static_cast<std::uint32_t>(offset)};
}

std::expected<std::size_t, std::string> point_to_offset(std::string_view text, TextPoint point) {
  if (point.row != 0) return std::unexpected("Row " + std::to_string(point.row) + " out of bounds; str only has 1 row");
  const std::size_t count = char_count(text);
  if (point.column > count) {
    return std::unexpected("Column " + std::to_string(point.column) + " out of bounds; char length is " +
                           std::to_string(count));
  }
  return point.column;
}

std::optional<std::size_t> char_index_of_byte(std::string_view text, std::size_t byte) {
  // The end of the text is a valid boundary but has no byte to read, hence the size test before
  // the next lookup. In "aé", byte 1 gives 1, byte 2 gives none and byte 3 gives 2.
  if (byte > text.size()) return std::nullopt;
  if (byte < text.size() && continuation(static_cast<unsigned char>(text[byte]))) return std::nullopt;
  return char_count(text.substr(0, byte));
}

}  // namespace one_line_text

std::optional<TextPoint> word_boundary_scan(CharCursor& cursor) {
  while (true) {
    const auto c = cursor.peek();
    if (!c) {
      if (cursor.end_reported) return std::nullopt;
      cursor.end_reported = true;
      auto point = one_line_text::offset_to_point(cursor.text(), cursor.offset());
      return point ? std::optional(*point) : std::nullopt;
    }
    const bool ends = cursor.policy().ends_word(*c);
    // The separator stays unconsumed, and clearing `in_word` makes the next call skip it. Forwards
    // from 0, "foo bar" gives 3, then 7, then none; backwards from 7 it gives 4, then 0, then
    // none.
    if (cursor.in_word && ends) {
      cursor.in_word = false;
      return TextPoint{0, static_cast<std::uint32_t>(cursor.offset())};
    }
    cursor.consume();
    if (!ends) cursor.in_word = true;
  }
}

// In "foo bar", `at` 5 snaps to 4 for the start and to 7 for the end.
std::optional<std::size_t> word_boundary(std::string_view text, std::size_t at, bool start,
                                         const WordBoundaryPolicy& policy) {
  auto cursor = start ? one_line_text::reversed_chars_at(text, at) : one_line_text::chars_at(text, at);
  if (!cursor) return std::nullopt;
  cursor->use_policy(policy);
  auto point = word_boundary_scan(*cursor);
  if (!point) return std::nullopt;
  auto offset = one_line_text::point_to_offset(text, *point);
  return offset ? std::optional(*offset) : std::nullopt;
}

}  // namespace kivoui::text_layout
