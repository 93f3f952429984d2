// Subword boundaries inside identifiers: fooBar, HTMLParser, foo_bar and foo-bar are two subwords
// each. Forwards the iterator stops at subword ends, backwards at subword starts, and ends with
// the end (or start) of the text, once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "editor/view/model/buffer/buffer.h"
#include "editor/view/model/buffer/word_boundaries.h"

namespace kivo::editor::buffer {

class SubwordBoundaries {
 public:
  static SubwordBoundaries forward(const Buffer& buffer, std::uint64_t offset);
  // Reads the characters before the offset, nearest first.
  static SubwordBoundaries backward(const Buffer& buffer, std::uint64_t offset);
  // Character indices of a string, forwards from `index`.
  static SubwordBoundaries over_string(std::string_view text, std::uint64_t index);

  std::optional<std::uint64_t> next();
  // The next boundary as a point of the buffer; none for the string form.
  std::optional<Point> next_point();

 private:
  using Source = CharSource;
  SubwordBoundaries(Source source, std::uint64_t offset, bool forward, const Buffer* buffer, std::uint64_t limit);
  std::optional<char32_t> read();
  void advance();
  std::optional<std::uint64_t> checked(std::uint64_t offset) const;

  Source source_;
  // Slot 0 is the current character; none marks the end of the text.
  std::array<std::optional<char32_t>, 3> window_{};
  std::uint64_t offset_;
  bool forward_;
  bool in_word_ = false;
  bool finished_ = false;
  const Buffer* buffer_;
  // The length of the text: a boundary beyond it ends the iteration.
  std::uint64_t limit_;
};

}  // namespace kivo::editor::buffer
