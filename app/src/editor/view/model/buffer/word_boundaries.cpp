/*
 * Classifies characters as word, punctuation or white space and walks text one character at a time
 * to find where words start and end. Two scanners share these classes: WordBoundaries reports
 * vim's stops over a buffer or a string, and WordEdges reports the editor's edges over a buffer,
 * with a choice of separators. Both hold a character read ahead, a running offset and a flag for
 * the end, so each call to next() resumes where the last one stopped and a scan cannot be rewound.
 */
#include "editor/view/model/buffer/word_boundaries.h"

#include <algorithm>

#include <utf8proc.h>

namespace kivo::editor::buffer {

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  // Unicode's White_Space: the separator categories and NEL.
  if (c == 0x85) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

bool is_punctuation(char32_t c) {
  if (c == U'\u00ab' || c == U'\u00bb') return true;
  if (c <= 0x20 || c >= 0x7F || c == '_') return false;
  // Setting bit 0x20 folds upper case onto lower case, so one range test covers both: 'A' (0x41)
  // becomes 'a' (0x61).
  return !((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
}

bool is_word_separator(char32_t c) { return is_white_space(c) || is_punctuation(c); }

CharKind char_kind(char32_t c) {
  if (is_white_space(c)) return CharKind::Whitespace;
  if (is_punctuation(c)) return CharKind::Punctuation;
  return CharKind::Word;
}

std::optional<char32_t> DirectedChars::next() {
  if (text_.empty()) return std::nullopt;
  return forward_ ? pop_front_char(text_) : pop_back_char(text_);
}

// ---- Vim's word motions ----

WordBoundaries::WordBoundaries(Source source, std::uint64_t position, bool forward, bool group_start, bool big_word)
    : source_(std::move(source)), position_(position), forward_(forward), group_start_(group_start),
      big_word_(big_word) {
  // Only the group-start rule compares with an earlier kind, so it needs the starting character
  // now; the group-end rule fills both its slots on the first call.
  if (group_start_) {
    fill(first_);
    // The end of the text counts as a word character.
    last_kind_ = first_.c ? char_kind(*first_.c) : CharKind::Word;
  }
}

Result<WordBoundaries> WordBoundaries::over_buffer(const Buffer& buffer, std::uint64_t offset, bool forward,
                                                   bool to_word_end, bool big_word) {
  if (offset > buffer.len()) return std::unexpected(std::string("offset is beyond the end of the text"));
  // Forward to starts and backward to ends both give true: each stops on the first character it
  // meets of a new run.
  const bool group_start = forward != to_word_end;
  if (forward) return WordBoundaries(buffer.chars_at(offset), offset, true, group_start, big_word);
  // Backwards the character at the offset is read first; at the very end there is none, so the
  // last character is.
  const std::uint64_t after = std::min(offset + 1, buffer.len());
  return WordBoundaries(buffer.reversed_chars_at(after), after, false, group_start, big_word);
}

WordBoundaries WordBoundaries::over_string(std::string_view text, std::uint64_t offset, bool forward, bool to_word_end,
                                           bool big_word) {
  // The byte where character `offset` starts, or the end.
  std::size_t byte = 0;
  std::uint64_t chars = 0;
  while (byte < text.size() && chars < offset) {
    byte += utf8_width(static_cast<unsigned char>(text[byte]));
    ++chars;
  }
  // A width taken from the lead byte can step past the end, and substr throws for a start beyond
  // the size.
  byte = std::min(byte, text.size());
  const bool group_start = forward != to_word_end;
  if (forward) return WordBoundaries(DirectedChars(text.substr(byte), true), chars, true, group_start, big_word);
  std::size_t after = byte;
  // A backward scan must read the character at the offset first, so the cut goes after it and the
  // count follows: offset 4 in "ab cd" gives position 5.
  if (after < text.size()) {
    after += utf8_width(static_cast<unsigned char>(text[after]));
    ++chars;
  }
  after = std::min(after, text.size());
  return WordBoundaries(DirectedChars(text.substr(0, after), false), chars, false, group_start, big_word);
}

std::optional<char32_t> read_char(CharSource& source) {
  return std::visit(
      [](auto& chars) -> std::optional<char32_t> {
        if constexpr (std::is_same_v<std::decay_t<decltype(chars)>, Chars>) {
          return chars.next_char();
        } else {
          return chars.next();
        }
      },
      source);
}

std::optional<char32_t> WordBoundaries::read() { return read_char(source_); }

void WordBoundaries::fill(Slot& slot) {
  // A filled slot without a character means the end was already read, so the source is not asked
  // again.
  if (slot.filled) return;
  slot.c = read();
  slot.filled = true;
}

bool WordBoundaries::same_kind(CharKind a, CharKind b) const {
  if (a == b) return true;
  return big_word_ && a != CharKind::Whitespace && b != CharKind::Whitespace;
}

std::optional<std::uint64_t> WordBoundaries::next_group_start() {
  while (true) {
    // Past the character ahead. Forwards at the end there is none: the end is the last stop,
    // never a position beyond the text.
    fill(first_);
    first_.filled = false;
    // Clearing the flag leaves the character in place, so this still tests the one being passed.
    if (first_.c || !forward_) position_ = forward_ ? position_ + 1 : position_ - 1;
    fill(first_);
    if (!first_.c) {
      done_ = true;
      return position_;
    }
    const CharKind kind = char_kind(*first_.c);
    const CharKind previous = last_kind_;
    last_kind_ = kind;
    // The last kind is updated even for white space, so the next run always differs from it. In
    // "ab cd" from 0, the space at 2 is skipped and 'c' at 3 is returned.
    if (kind == CharKind::Whitespace || same_kind(kind, previous)) continue;
    return offset_of_current();
  }
}

std::optional<std::uint64_t> WordBoundaries::next_group_end() {
  fill(first_);
  fill(second_);
  // With fewer than two characters left there is no pair to compare, so the current offset is the
  // last stop.
  if (!first_.c || !second_.c) {
    done_ = true;
    return offset_of_current();
  }
  // The first slot is the candidate and the second its neighbour in reading direction. "ab cd"
  // forwards from 0 gives 1, where 'b' meets the space, then 4, where the text ends.
  while (true) {
    first_ = second_;
    second_.filled = false;
    position_ = forward_ ? position_ + 1 : position_ - 1;
    fill(second_);
    if (!first_.c || !second_.c) {
      done_ = true;
      return offset_of_current();
    }
    const CharKind here = char_kind(*first_.c);
    if (here == CharKind::Whitespace || same_kind(here, char_kind(*second_.c))) continue;
    return offset_of_current();
  }
}

std::optional<std::uint64_t> WordBoundaries::next() {
  if (done_) return std::nullopt;
  return group_start_ ? next_group_start() : next_group_end();
}

std::uint64_t WordBoundaries::advance_by(std::uint64_t n) {
  for (std::uint64_t taken = 0; taken < n; ++taken) {
    if (!next()) return n - taken;
  }
  return 0;
}

// Counts from zero: nth(0) is the same as next(), and the skipped boundaries are used up.
std::optional<std::uint64_t> WordBoundaries::nth(std::uint64_t n) {
  if (advance_by(n) != 0) return std::nullopt;
  return next();
}

// ---- The editor's word edges ----

bool SeparatorClass::is_separator(char32_t c) const {
  switch (kind) {
    case Kind::WordSeparators: return is_word_separator(c);
    case Kind::WhiteSpaceAnd: return is_white_space(c) || extra.find(c) != std::u32string_view::npos;
    case Kind::WhiteSpace: return is_white_space(c);
  }
  return false;
}

WordEdges::WordEdges(const Buffer& buffer, std::uint64_t offset, Direction direction, bool in_word,
                     SeparatorClass separators)
    : buffer_(&buffer),
      chars_(direction == Direction::BackwardToStarts ? buffer.reversed_chars_at(offset) : buffer.chars_at(offset)),
      offset_(offset),
      direction_(direction),
      in_word_(in_word),
      separators_(separators) {}

std::optional<std::uint64_t> WordEdges::next() {
  while (true) {
    // The outer optional is empty when nothing has been read; an empty inner one is the end of the
    // text and stays, so later calls return nothing.
    if (!ahead_) ahead_ = chars_.next_char();
    if (!*ahead_) {
      if (finished_) return std::nullopt;
      finished_ = true;
      return offset_;
    }
    // Decided before any consume, which clears the character it depends on.
    const bool separator = separators_.is_separator(**ahead_);
    const auto consume = [&] {
      ahead_.reset();
      offset_ = direction_ == Direction::BackwardToStarts ? offset_ - 1 : offset_ + 1;
    };
    if (direction_ == Direction::ForwardToStarts) {
      if (in_word_) {
        consume();
        if (separator) in_word_ = false;
      } else if (!separator) {
        in_word_ = true;
        // The character stays unread, so the next call starts inside this word. "ab cd" from 0
        // yields 0 and 3 when started outside a word, but 3 first when started inside one; 5
        // follows as the end.
        return offset_;
      } else {
        consume();
      }
    } else if (!in_word_) {
      consume();
      if (!separator) in_word_ = true;
    } else if (separator) {
      // The separator is kept for the next call. Forwards the offset is just past the word, 2 for
      // "ab cd" from 0; backwards from 5 it is the word's first character, 3.
      in_word_ = false;
      return offset_;
    } else {
      consume();
    }
  }
}

std::optional<Point> WordEdges::next_point() {
  auto offset = next();
  if (!offset) return std::nullopt;
  auto point = buffer_->point_for_offset(*offset);
  // A failed conversion looks the same as the end of the scan, and the edge is already used up.
  if (!point) return std::nullopt;
  return *point;
}

std::uint64_t previous_word_start(const Buffer& buffer, std::uint64_t offset) {
  // Starting outside a word lets separators right before the offset be skipped: from 3 in "ab cd"
  // the result is 0.
  return WordEdges(buffer, offset, WordEdges::Direction::BackwardToStarts, false).next().value_or(0);
}

std::uint64_t next_word_end(const Buffer& buffer, std::uint64_t offset) {
  return WordEdges(buffer, offset, WordEdges::Direction::ForwardToEnds, false).next().value_or(buffer.len());
}

}  // namespace kivo::editor::buffer
