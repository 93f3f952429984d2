// Word boundaries of the command editor: one set of character classes and the iterators every
// word motion uses, the editor's own and vim's, over the buffer or over a plain string.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "editor/view/model/buffer/buffer.h"

namespace kivo::editor::buffer {

// Ordered as their numeric classes: word 0, punctuation 1, white space 2.
enum class CharKind : std::uint8_t { Word, Punctuation, Whitespace };

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// ASCII graphic characters but letters, digits and "_", and the two guillemets.
bool is_punctuation(char32_t c);
// White space or punctuation.
bool is_word_separator(char32_t c);
CharKind char_kind(char32_t c);

// UTF-8 characters of a valid string, from the front or from the back.
class DirectedChars {
 public:
  DirectedChars(std::string_view text, bool forward) : text_(text), forward_(forward) {}
  std::optional<char32_t> next();

 private:
  std::string_view text_;
  bool forward_;
};

// The characters a boundary scan reads: a buffer's, or a string's in either direction.
using CharSource = std::variant<Chars, DirectedChars>;
std::optional<char32_t> read_char(CharSource& source);

// Vim's word motions: the offsets of successive word boundaries in one direction.
//
// Reading forward to word starts, or backward to word ends, stops at the first character after
// a change of kind (the group-start rule); the other two stop at the last character of a run
// (the group-end rule). White space never ends a run of its own. With `big_word` words and
// punctuation are one kind. Forwards, the end of the text is the last boundary.
class WordBoundaries {
 public:
  // From the character at `offset`; an offset beyond the text is an error.
  static Result<WordBoundaries> over_buffer(const Buffer& buffer, std::uint64_t offset, bool forward, bool to_word_end,
                                            bool big_word);
  // The same over a string; `offset` in characters, clamped to the text.
  static WordBoundaries over_string(std::string_view text, std::uint64_t offset, bool forward, bool to_word_end,
                                    bool big_word);

  std::optional<std::uint64_t> next();
  // Takes up to n boundaries; how many of the n were missing.
  std::uint64_t advance_by(std::uint64_t n);
  std::optional<std::uint64_t> nth(std::uint64_t n);

 private:
  using Source = CharSource;
  // A character read ahead, or the end of the text once read; empty when nothing is ahead.
  struct Slot {
    bool filled = false;
    std::optional<char32_t> c;
  };
  WordBoundaries(Source source, std::uint64_t position, bool forward, bool group_start, bool big_word);
  std::optional<char32_t> read();
  void fill(Slot& slot);
  bool same_kind(CharKind a, CharKind b) const;
  std::uint64_t offset_of_current() const { return forward_ ? position_ : position_ - 1; }
  std::optional<std::uint64_t> next_group_start();
  std::optional<std::uint64_t> next_group_end();

  Source source_;
  Slot first_;
  Slot second_;
  std::uint64_t position_;
  bool forward_;
  bool group_start_;
  bool big_word_;
  bool done_ = false;
  CharKind last_kind_ = CharKind::Word;
};

// Which characters end a word for `WordEdges`.
struct SeparatorClass {
  enum class Kind : std::uint8_t { WordSeparators, WhiteSpaceAnd, WhiteSpace };
  Kind kind = Kind::WordSeparators;
  // The extra separators of `WhiteSpaceAnd`.
  std::u32string_view extra;
  bool is_separator(char32_t c) const;
};

// The editor's word motions and word selections: from an offset, the offsets where words start
// (forward) or end (forward, or backward to starts). The end of the text is yielded once.
class WordEdges {
 public:
  enum class Direction : std::uint8_t { ForwardToStarts, ForwardToEnds, BackwardToStarts };
  WordEdges(const Buffer& buffer, std::uint64_t offset, Direction direction, bool in_word,
            SeparatorClass separators = {});
  std::optional<std::uint64_t> next();
  // The next edge as a point of the buffer's text.
  std::optional<Point> next_point();

 private:
  const Buffer* buffer_;
  Chars chars_;
  std::optional<std::optional<char32_t>> ahead_;
  std::uint64_t offset_;
  Direction direction_;
  bool in_word_;
  bool finished_ = false;
  SeparatorClass separators_;
};

// Start of the word before the offset: back over separators, then the word.
std::uint64_t previous_word_start(const Buffer& buffer, std::uint64_t offset);
// End of the word after the offset: on over separators, then the word.
std::uint64_t next_word_end(const Buffer& buffer, std::uint64_t offset);

// Occurrences of a searched text split at the cursor: those that start before it, and those from
// it on, each in text order. The second list is visited first.
template <class Match>
std::pair<std::vector<Match>, std::vector<Match>> split_matches_at(std::span<const Match> matches,
                                                                   std::uint64_t cursor) {
  std::pair<std::vector<Match>, std::vector<Match>> split;
  for (const Match& match : matches) (match.start < cursor ? split.first : split.second).push_back(match);
  return split;
}

}  // namespace kivo::editor::buffer
