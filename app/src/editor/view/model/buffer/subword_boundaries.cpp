/*
 * Finds the places where an identifier splits, by sliding a window of three characters over a
 * source that is read forwards or backwards. The constructor fills the window, and next() moves it
 * on until a separator, a change of case or the end of the text gives a boundary. The offset moves
 * with the window, up or down by one, so the two must change together in advance().
 */
#include "editor/view/model/buffer/subword_boundaries.h"

#include <utf8proc.h>

namespace kivo::editor::buffer {

namespace {

bool is_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return utf8proc_islower(static_cast<utf8proc_int32_t>(c)) != 0;
}

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return utf8proc_isupper(static_cast<utf8proc_int32_t>(c)) != 0;
}

// Unlike word motions, "_" separates subwords.
bool is_separator(char32_t c) { return c == '_' || is_word_separator(c); }

// A missing character counts as not lower case, so capitals that run up to the end of the text are
// not split before the last one.
bool is_lower(const std::optional<char32_t>& c) { return c && is_lower(*c); }

}  // namespace

// The buffer is kept as a pointer and used by next_point(), so it must outlive the iterator.
SubwordBoundaries::SubwordBoundaries(Source source, std::uint64_t offset, bool forward, const Buffer* buffer,
                                     std::uint64_t limit)
    : source_(std::move(source)), offset_(offset), forward_(forward), buffer_(buffer), limit_(limit) {
  for (auto& slot : window_) slot = read();
}

SubwordBoundaries SubwordBoundaries::forward(const Buffer& buffer, std::uint64_t offset) {
  return SubwordBoundaries(buffer.chars_at(offset), offset, true, &buffer, buffer.len());
}

SubwordBoundaries SubwordBoundaries::backward(const Buffer& buffer, std::uint64_t offset) {
  return SubwordBoundaries(buffer.reversed_chars_at(offset), offset, false, &buffer, buffer.len());
}

SubwordBoundaries SubwordBoundaries::over_string(std::string_view text, std::uint64_t index) {
  std::size_t byte = 0;
  std::uint64_t chars = 0;
  std::uint64_t total = 0;
  // Turns the character index into a byte position while counting the whole text for the limit.
  // For "aéb" and index 2, byte goes to 1 and then 3, and total ends at 3.
  for (std::size_t at = 0; at < text.size(); at += utf8_width(static_cast<unsigned char>(text[at]))) {
    if (chars < index) {
      byte = at + utf8_width(static_cast<unsigned char>(text[at]));
      ++chars;
    }
    ++total;
  }
  // A last character cut short can push the position past the end, where substr would throw.
  byte = std::min(byte, text.size());
  return SubwordBoundaries(DirectedChars(text.substr(byte), true), index, true, nullptr, total);
}

std::optional<char32_t> SubwordBoundaries::read() { return read_char(source_); }

void SubwordBoundaries::advance() {
  window_[0] = window_[1];
  window_[1] = window_[2];
  window_[2] = read();
  offset_ = forward_ ? offset_ + 1 : offset_ - 1;
}

std::optional<std::uint64_t> SubwordBoundaries::checked(std::uint64_t offset) const {
  if (offset > limit_) return std::nullopt;
  return offset;
}

std::optional<std::uint64_t> SubwordBoundaries::next() {
  while (true) {
    const auto& c = window_[0];
    if (!c) {
      if (finished_) return std::nullopt;
      finished_ = true;
      return checked(offset_);
    }
    const bool separator = is_separator(*c);
    if (in_word_ && separator) {
      in_word_ = false;
      if (forward_) return checked(offset_);
      const std::uint64_t start = offset_;
      advance();
      return checked(start);
    }
    if (!in_word_) {
      if (separator) {
        advance();
        continue;
      }
      in_word_ = true;
    }
    const auto& n = window_[1];
    if (n) {
      if (forward_) {
        // A capital followed by a capital and a lower-case letter ends an acronym: in HTMLParser
        // the window L, P, a gives 4, while fooBar splits at 3 on o, B.
        if ((is_lower(*c) && is_upper(*n)) || (is_upper(*c) && is_upper(*n) && is_lower(window_[2]))) {
          advance();
          return checked(offset_);
        }
      } else if (is_lower(*c) && is_upper(*n)) {
        // Read backwards, the capital still belongs to the subword, so both characters are passed:
        // in fooBar, "a" is met at offset 5 and the boundary is 3.
        advance();
        advance();
        return checked(offset_);
      } else if (is_upper(*c) && is_lower(*n)) {
        advance();
        return checked(offset_);
      }
    }
    advance();
  }
}

std::optional<Point> SubwordBoundaries::next_point() {
  auto offset = next();
  if (!offset || buffer_ == nullptr) return std::nullopt;
  auto point = buffer_->point_for_offset(*offset);
  if (!point) return std::nullopt;
  return *point;
}

}  // namespace kivo::editor::buffer
