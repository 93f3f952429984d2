#include "editor/view/model/buffer/graphemes.h"

#include <utf8proc.h>

namespace kivo::editor::buffer {

namespace {

// How far back a cluster start is looked for when the row is longer: no real cluster is that long.
constexpr std::uint64_t kLookBack = 256;

bool breaks(char32_t before, char32_t after, utf8proc_int32_t& state) {
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(before), static_cast<utf8proc_int32_t>(after),
                                          &state);
}

}  // namespace

std::uint64_t next_grapheme_boundary(const Buffer& buffer, std::uint64_t offset) {
  auto chars = buffer.chars_at(offset);
  auto previous = chars.next_char();
  if (!previous) return offset;
  utf8proc_int32_t state = 0;
  std::uint64_t end = offset + 1;
  while (auto c = chars.next_char()) {
    if (breaks(*previous, *c, state)) break;
    previous = c;
    ++end;
  }
  return end;
}

std::uint64_t previous_grapheme_boundary(const Buffer& buffer, std::uint64_t offset) {
  if (offset == 0) return 0;
  // Clusters are only known from a boundary before them: the start of the row (a line break
  // always ends a cluster) or, on a very long row, a bounded distance back.
  std::uint64_t start = offset;
  for (auto back = buffer.reversed_chars_at(offset); auto c = back.next_char();) {
    if (*c == '\n' && start != offset) break;
    --start;
    if (offset - start >= kLookBack) break;
  }
  auto chars = buffer.chars_at(start);
  auto previous = chars.next_char();
  utf8proc_int32_t state = 0;
  std::uint64_t boundary = start;
  for (std::uint64_t at = start + 1; at < offset; ++at) {
    auto c = chars.next_char();
    if (!c || !previous) break;
    if (breaks(*previous, *c, state)) boundary = at;
    previous = c;
  }
  return boundary;
}

}  // namespace kivo::editor::buffer
