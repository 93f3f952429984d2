// The editor model's vim commands: motions, operators over their operands, mode changes, puts
// and the small edits of normal mode. Offsets are characters of the active buffer.
#include <utf8proc.h>

#include <algorithm>

#include "core/app_context.h"
#include "editor/view/model/buffer/graphemes.h"
#include "editor/view/model/buffer/word_boundaries.h"
#include "editor/view/model/editor_model.h"
#include "fatal.h"
#include "log.h"
#include "text/utf8.h"

namespace kivo::editor {

namespace {

using buffer::Anchor;
using buffer::Bias;
using buffer::is_white_space;
using kivoui::core::ModelContext;
using namespace vim;


// Vim edits are undone one command at a time.
constexpr buffer::UndoGroupKind kUndoVim = 26;

// Every command reads its carets through here. A head anchor that no longer resolves stops the
// program, because any fallback offset would send the following edit to the wrong place.
std::uint64_t head_of(const Buffer& buffer, const Selection& selection) {
  auto offset = buffer.offset_for_anchor(selection.head());
  if (!offset) kivo::fatal("Selection head must be valid CharOffset");
  return *offset;
}

// These small lookups turn a failed lookup into zero: an offset with no point reads as row 0,
// column 0, and a row with no length as 0. Callers therefore hold rows and offsets to the text
// before asking, since a bad row would silently come back as the start of the buffer.
Point point_of(const Buffer& buffer, std::uint64_t offset) { return buffer.point_for_offset(offset).value_or(Point{}); }
std::uint32_t row_len(const Buffer& buffer, std::uint32_t row) { return buffer.line_len(row).value_or(0); }
std::uint64_t offset_of(const Buffer& buffer, Point point) { return buffer.offset_for_point(point).value_or(0); }
std::uint64_t row_start(const Buffer& buffer, std::uint32_t row) { return offset_of(buffer, {row, 0}); }
// The end of a row excludes its line break. In "ab\ncd" row 0 ends at 2 and row 1 starts at 3, so
// a range that must take the break has to add it, as whole_rows does.
std::uint64_t row_end(const Buffer& buffer, std::uint32_t row) { return offset_of(buffer, {row, row_len(buffer, row)}); }
std::uint32_t last_row(const Buffer& buffer) { return buffer.max_point().row; }

std::u32string row_chars(const Buffer& buffer, std::uint32_t row) {
  std::u32string chars;
  std::string_view text;
  // The line is held in a named string because the view popped below points into it; a view of the
  // temporary would dangle.
  const std::string line = buffer.line_text(row).value_or(std::string());
  text = line;
  while (!text.empty()) chars += buffer::pop_front_char(text);
  return chars;
}

// Leading white space of the row, or 0 when the row is all white space.
std::uint32_t first_non_whitespace_column(const Buffer& buffer, std::uint32_t row) {
  const std::u32string chars = row_chars(buffer, row);
  std::uint32_t column = 0;
  while (column < chars.size() && is_white_space(chars[column])) ++column;
  // A row "  ab" gives 2, while an empty row and one of only spaces both give 0, so callers can
  // use the result as a column that exists in the row.
  return column == chars.size() ? 0 : column;
}

// n characters (grapheme clusters) from the head; `within_row` stops at the ends of its row.
std::uint64_t by_characters(const Buffer& buffer, std::uint64_t head, std::uint64_t n, bool forward, bool within_row) {
  // Without the row limit the step may run over the whole buffer, line breaks included. With it,
  // the row's start and end are the bounds, and its end lies just before the line break.
  std::uint64_t low = 0;
  std::uint64_t high = buffer.len();
  if (within_row) {
    const std::uint32_t row = point_of(buffer, head).row;
    low = row_start(buffer, row);
    high = row_end(buffer, row);
  }
  std::uint64_t at = std::min(head, high);
  for (std::uint64_t i = 0; i < n; ++i) {
    // A cluster boundary can lie outside the bounds, so each step is held to them.
    const std::uint64_t next = forward ? std::min(buffer::next_grapheme_boundary(buffer, at), high)
                                       : std::max(buffer::previous_grapheme_boundary(buffer, at), low);
    // A step that does not move has reached a bound, so a huge count ends here early instead of
    // looping to its full value.
    if (next == at) break;
    at = next;
  }
  return at;
}

// Counts characters that are not line breaks; line breaks are passed over.
std::uint64_t by_characters_wrapping(const Buffer& buffer, std::uint64_t head, std::uint64_t n, bool forward) {
  if (n == 0) return head;
  std::uint64_t at = head;
  std::uint64_t counted = 0;
  while (true) {
    // Reaching either end of the text finishes the motion, however much of the count is left.
    if (forward ? at >= buffer.len() : at == 0) return forward ? buffer.len() : 0;
    if (counted == n) break;
    // The character about to be passed decides whether the step counts. Going back once from
    // offset 3 in "ab\ncd" passes the break uncounted to 2, then "b" counted, and ends at 1.
    const auto c = (forward ? buffer.chars_at(at) : buffer.reversed_chars_at(at)).next_char();
    at = forward ? buffer::next_grapheme_boundary(buffer, at) : buffer::previous_grapheme_boundary(buffer, at);
    if (c != U'\n') ++counted;
  }
  return at;
}

// The column of the count-th occurrence of the character in the head's row.
std::uint64_t find_in_row(const Buffer& buffer, std::uint64_t head, std::uint32_t count, const FindCharMotion& request,
                          bool select) {
  // Despite wording about a column, the result is a buffer offset. Columns count characters, so
  // they index the decoded row directly, and the search cannot leave that row.
  const Point point = point_of(buffer, head);
  const std::u32string row = row_chars(buffer, point.row);
  const std::uint32_t a = point.column;
  // This is the number of matches to let go by before one is taken: a count of 3 skips two, and
  // counts of 0 and 1 skip none.
  std::uint32_t passes = std::max<std::uint32_t>(count, 1) - 1;
  const bool before = request.destination == FindCharDestination::BeforeChar;
  std::optional<std::uint32_t> column;
  if (request.direction == VimDirection::Forward) {
    // After a search that stops before its character, the caret already touches that match, so a
    // repeat must look one further. In "ab,cd," the first search for a comma from 0 lands on 1;
    // the repeat starts at 3, finds 5 and lands on 4. Starting at 2 would find the same comma and
    // never move.
    const std::uint32_t skip = before && request.is_repetition ? 2 : 1;
    // The sum is made in 64 bits, and a start past the row's end runs no pass.
    for (std::uint64_t i = std::uint64_t{a} + skip; i < row.size(); ++i) {
      if (row[i] != request.c) continue;
      if (passes > 0) {
        --passes;
        continue;
      }
      std::uint32_t found = static_cast<std::uint32_t>(i) - (before ? 1 : 0);
      // A range end is exclusive, so for an operator the column moves one further to cover the
      // character landed on. Deleting up to and including the comma of "ab,cd" from 0 gives column
      // 3 and the range 0 to 3.
      column = found + (select ? 1 : 0);
      break;
    }
  } else {
    // Looking back, this is the exclusive upper limit of the search. A repeat lowers it by one for
    // the same reason as forward, and the test for column 0 keeps the unsigned value from
    // wrapping.
    const std::uint32_t u = before && request.is_repetition ? (a == 0 ? 0 : a - 1) : a;
    if (row.size() >= u) {
      // The index is signed so that the loop can end below 0; a limit of 0 starts at -1 and reads
      // nothing.
      for (std::int64_t i = static_cast<std::int64_t>(u) - 1; i >= 0; --i) {
        if (row[static_cast<std::size_t>(i)] != request.c) continue;
        if (passes > 0) {
          --passes;
          continue;
        }
        column = static_cast<std::uint32_t>(i) + (before ? 1 : 0);
        break;
      }
    }
  }
  // Too few matches leave the head where it was. The operator code takes an unchanged head to mean
  // that there is nothing to cover.
  if (!column) return head;
  return offset_of(buffer, {point.row, *column});
}

// Either half yields the same pair with the opening bracket first. Callers compare their character
// with the first half to learn the direction in which to search.
std::optional<std::pair<char32_t, char32_t>> bracket_pair(char32_t c) {
  switch (c) {
    case '(': case ')': return std::pair{U'(', U')'};
    case '[': case ']': return std::pair{U'[', U']'};
    case '{': case '}': return std::pair{U'{', U'}'};
    default: return std::nullopt;
  }
}

// From the bracket at `from`, the offset of its counterpart, nesting counted by kind only.
std::optional<std::uint64_t> counterpart(const Buffer& buffer, std::uint64_t from, char32_t bracket) {
  const auto pair = bracket_pair(bracket);
  if (!pair) return std::nullopt;
  const bool forward = bracket == pair->first;
  // The character at the starting offset is not read in either direction. This lets
  // unmatched_bracket start at a place that holds no bracket and act as if one stood there.
  auto chars = forward ? buffer.chars_at(from + 1) : buffer.reversed_chars_at(from);
  std::uint64_t depth = 0;
  std::uint64_t passed = 0;
  while (auto c = chars.next_char()) {
    if (*c == bracket) {
      ++depth;
    } else if (*c == (forward ? pair->second : pair->first)) {
      // Only a counterpart met at depth 0 is the partner. In "(a(b))" from 0, the inner pair
      // raises and lowers the depth, and the last bracket is met after four passed characters,
      // giving 0 + 1 + 4 = 5. From 5 backward the same count gives 5 - 1 - 4 = 0.
      if (depth == 0) return forward ? from + 1 + passed : from - 1 - passed;
      --depth;
    }
    ++passed;
  }
  // The scan runs to the end or the start of the buffer before it gives up, so an unbalanced
  // bracket costs a pass over the rest of the text.
  return std::nullopt;
}

// The caret need not stand on a bracket: the first one at or after it in the row is used, and the
// partner may then lie before the caret or on another row.
std::optional<std::uint64_t> matching_bracket(const Buffer& buffer, std::uint64_t head) {
  auto chars = buffer.chars_at(head);
  std::uint64_t at = head;
  while (auto c = chars.next_char()) {
    if (*c == '\n') return std::nullopt;
    // The first bracket found decides. If it has no partner the result is none, even when a later
    // bracket in the row has one.
    if (bracket_pair(*c)) return counterpart(buffer, at, *c);
    ++at;
  }
  return std::nullopt;
}

char32_t bracket_char(BracketType kind, bool opening) {
  switch (kind) {
    case BracketType::Parenthesis: return opening ? '(' : ')';
    case BracketType::CurlyBrace: return opening ? '{' : '}';
    case BracketType::SquareBracket: return opening ? '[' : ']';
  }
  return '(';
}

// `Closing` looks back for the nearest opening bracket not closed before the head; `Opening`
// looks ahead for the nearest closing one.
std::uint64_t unmatched_bracket(const Buffer& buffer, std::uint64_t head, const BracketChar& request) {
  const bool backward = request.end == BracketEnd::Closing;
  // The search starts from the opposite half, as that sets the direction in counterpart. For the
  // enclosing parenthesis of offset 2 in "(a b)" it acts as if a closing one stood at 2, walks
  // back over "a" and returns 0.
  const char32_t start = bracket_char(request.kind, !backward);
  // With no unmatched bracket the head itself is returned, so a motion stays put and an operator
  // gets an empty range.
  return counterpart(buffer, head, start).value_or(head);
}

std::uint64_t word_target(const Buffer& buffer, std::uint64_t offset, const WordMotion& motion, std::uint32_t count) {
  auto boundaries = buffer::WordBoundaries::over_buffer(buffer, offset, motion.direction == VimDirection::Forward,
                                                        motion.bound == WordBound::End,
                                                        motion.word_type == WordType::BigWord);
  if (!boundaries) return offset;
  std::uint64_t target = offset;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto next = boundaries->next();
    // When the boundaries run out before the count does, the last one reached stands, so a large
    // count still moves as far as it can.
    if (!next) break;
    target = *next;
  }
  return std::min(target, buffer.len());
}

// In normal mode the caret rests on a character, not past the last one of its row.
std::uint64_t clamp_to_row(const Buffer& buffer, std::uint64_t offset) {
  const Point point = point_of(buffer, offset);
  const std::uint32_t len = row_len(buffer, point.row);
  // In a row "abc" column 3 becomes 2, stepping by a whole cluster so the caret does not land
  // inside one. An empty row fails the length test and keeps column 0, since stepping back there
  // would leave the row.
  if (len > 0 && point.column >= len) return buffer::previous_grapheme_boundary(buffer, row_end(buffer, point.row));
  return offset;
}

// Whole rows [first, last]; with the line break after them (or before, on the last row).
CharRange whole_rows(const Buffer& buffer, std::uint32_t first, std::uint32_t last, bool line_break) {
  CharRange range{row_start(buffer, first), row_end(buffer, last)};
  // Deleting rows must remove exactly one break beside them, or an empty row would stay behind. In
  // "a\nb\nc" row 1 becomes 2 to 4 with the break after it, and row 2 becomes 3 to 5 with the
  // break before it. A buffer of one row has no break to take.
  if (line_break) {
    if (last < last_row(buffer)) {
      range.end += 1;
    } else if (first > 0) {
      range.start -= 1;
    }
  }
  return range;
}

bool is_word_char(char32_t c, bool big) {
  // For big words anything but white space belongs to the word; for small words separators form
  // runs of their own.
  return big ? !is_white_space(c) : !buffer::is_word_separator(c) ;
}

// The bracketed group of the kind around an offset (or starting or ending at it), brackets
// included.
std::optional<CharRange> around_bracket_range(const Buffer& buffer, std::uint64_t offset, BracketType kind) {
  const char32_t open = bracket_char(kind, true);
  const char32_t close = bracket_char(kind, false);
  auto here = buffer.chars_at(offset).next_char();
  // At the end of the text there is no character to start from, so an offset there has no group,
  // even right after a closing bracket.
  if (!here) return std::nullopt;
  std::optional<std::uint64_t> start;
  if (*here == open) {
    start = offset;
  } else if (*here == close) {
    // On a closing bracket the group is the one it closes, and the opening half is found by
    // walking back.
    start = counterpart(buffer, offset, close);
  } else {
    // The nearest unclosed opening bracket before the offset.
    std::uint64_t depth = 0;
    std::uint64_t at = offset;
    for (auto back = buffer.reversed_chars_at(offset); auto c = back.next_char();) {
      --at;
      // Walking back, a closing bracket opens a nested group that has to be left again before an
      // opening bracket can be the enclosing one.
      if (*c == close) {
        ++depth;
      } else if (*c == open) {
        if (depth == 0) {
          // The offset was lowered before the test, so it already names the bracket just read.
          start = at;
          break;
        }
        --depth;
      }
    }
  }
  if (!start) return std::nullopt;
  // The end is searched from the opening bracket in all three cases, so a group counts only when
  // both halves are present. In "f(a)" offset 2 gives the opening at 1, the closing at 3 and the
  // range 1 to 4.
  auto end = counterpart(buffer, *start, open);
  if (!end) return std::nullopt;
  return CharRange{*start, *end + 1};
}

// Inside the brackets of an around range. A closing bracket on a row of its own leaves that
// row's line break and indentation out; with `trim_leading_line` so does the line break right
// after the opening bracket.
CharRange inner_bracket_range(const Buffer& buffer, CharRange around, bool trim_leading_line) {
  // The closing bracket's own offset is the exclusive end of the inside.
  std::uint64_t end = around.end - 1;
  std::uint64_t at = end;
  // Only white space may lie between the break and the closing bracket. In "{\n  a\n}" the
  // character before the brace at 6 is the break at 5, so the inside ends at 5 and the brace keeps
  // its own row.
  for (auto back = buffer.reversed_chars_at(end); auto c = back.next_char();) {
    --at;
    if (*c == '\n') {
      end = at;
      break;
    }
    if (!is_white_space(*c)) break;
  }
  std::uint64_t start = around.start + 1;
  if (trim_leading_line) {
    std::uint64_t ahead_at = start;
    for (auto ahead = buffer.chars_at(start); auto c = ahead.next_char(); ++ahead_at) {
      if (*c == '\n') {
        // Continuing the example, the start moves from 1 to 2 and the inside is 2 to 5. For "{\n}"
        // the start becomes 2 while the end is 1, which is why the return takes the smaller of the
        // two.
        start = ahead_at + 1;
        break;
      }
      // Text on the opening bracket's own row belongs to the inside, so the start then stays right
      // after the bracket.
      if (!is_white_space(*c)) break;
    }
  }
  // An empty group on one row, "{}" or "{\n}".
  return CharRange{std::min(start, end), end};
}

// The quoted string of the offset's row that holds the offset, quotes included; from before the
// row's first quote, the next quoted string.
std::optional<CharRange> quote_range(const Buffer& buffer, std::uint64_t offset, char32_t mark) {
  auto here = buffer.chars_at(offset).next_char();
  // The search is bound to one row, so a line break under the offset leaves nothing to find, even
  // if the row has quotes before it.
  if (!here || *here == '\n') return std::nullopt;
  // The next mark on the row at or after `from`.
  const auto next_mark = [&](std::uint64_t from) -> std::optional<std::uint64_t> {
    std::uint64_t at = from;
    for (auto ahead = buffer.chars_at(from); auto c = ahead.next_char(); ++at) {
      if (*c == '\n') return std::nullopt;
      if (*c == mark) return at;
    }
    return std::nullopt;
  };
  std::optional<std::uint64_t> previous;
  std::uint64_t before = 0;
  std::uint64_t at = offset;
  for (auto back = buffer.reversed_chars_at(offset); auto c = back.next_char();) {
    --at;
    if (*c == '\n') break;
    if (*c != mark) continue;
    // Walking back, the first mark met is the nearest, so it is kept while the loop goes on to
    // count the rest of the row.
    if (!previous) previous = at;
    ++before;
  }
  if (*here == mark) {
    // An odd count of marks before it: this one closes a string.
    if (before % 2 == 1) return CharRange{*previous, offset + 1};
    // An even count of marks before means that this one opens a string, which must close on the
    // same row to be a range.
    auto close = next_mark(offset + 1);
    if (!close) return std::nullopt;
    return CharRange{offset, *close + 1};
  }
  auto after = next_mark(offset + 1);
  if (!after) return std::nullopt;
  if (previous) return CharRange{*previous, *after + 1};
  // With no mark before the offset, the first string ahead is taken. In x = "ab" offset 0 finds
  // the marks at 4 and 7 and gives 4 to 8.
  auto close = next_mark(*after + 1);
  if (!close) return std::nullopt;
  return CharRange{*after, *close + 1};
}

// The text object around an offset, as a range; none where there is none. `trim_leading_line`
// (operators) also leaves out the line break right after an opening bracket, so that `ci{` on a
// block keeps the brace on its own line.
std::optional<CharRange> text_object_range(const Buffer& buffer, std::uint64_t offset, const VimTextObject& object,
                                           bool trim_leading_line) {
  const bool around = object.inclusion == TextObjectInclusion::Around;
  if (const auto* word = std::get_if<WordType>(&object.object_type)) {
    // The end of the text holds no character to classify, so there is no word object there.
    if (offset >= buffer.len()) return std::nullopt;
    const bool big = *word == WordType::BigWord;
    auto at = buffer.chars_at(offset).next_char();
    if (!at || *at == '\n') return std::nullopt;
    // Runs stay on their line: `daw` on a row's last word does not join the next row.
    const auto same_as = [&](char32_t kind) {
      // The kind is copied into the returned test, which outlives the parameter it came from. It
      // sorts characters into white space, word characters and the rest; with big words the last
      // two are one class.
      return [&, kind](char32_t c) {
        if (c == '\n') return false;
        if (is_white_space(kind)) return is_white_space(c);
        if (is_white_space(c)) return false;
        return is_word_char(c, big) == is_word_char(kind, big);
      };
    };
    const auto same = same_as(*at);
    std::uint64_t start = offset;
    // The step of the loop runs only after a matching character, so a mismatch leaves the start on
    // the first character of the run. The loop ahead leaves the end just past the last one.
    for (auto back = buffer.reversed_chars_at(offset); auto c = back.next_char(); --start) {
      if (!same(*c)) break;
    }
    std::uint64_t end = offset;
    for (auto ahead = buffer.chars_at(offset); auto c = ahead.next_char(); ++end) {
      if (!same(*c)) break;
    }
    if (!around) return CharRange{start, end};
    if (is_white_space(*at)) {
      // White space and the word after it.
      auto ahead = buffer.chars_at(end);
      // The iterator has already consumed the first character of the following word, so the end is
      // raised once before the loop reads on. In "foo  bar" the gap at 3 to 5 grows to 3 to 8.
      if (auto next = ahead.next_char(); next && *next != '\n') {
        const auto same_next = same_as(*next);
        for (++end; auto c = ahead.next_char(); ++end) {
          if (!same_next(*c)) break;
        }
      }
      return CharRange{start, end};
    }
    // Trailing white space, or leading when there is none after.
    std::uint64_t after = end;
    for (auto ahead = buffer.chars_at(end); auto c = ahead.next_char(); ++after) {
      if (*c == '\n' || !is_white_space(*c)) break;
    }
    // In "foo  bar" the object around the first word takes the gap after it, 0 to 5. The last word
    // has none after it and takes the gap before, 3 to 8. Removing either leaves no stray spaces.
    if (after > end) {
      end = after;
    } else {
      for (auto back = buffer.reversed_chars_at(start); auto c = back.next_char(); --start) {
        if (*c == '\n' || !is_white_space(*c)) break;
      }
    }
    return CharRange{start, end};
  }
  if (const auto* quote = std::get_if<QuoteType>(&object.object_type)) {
    const char32_t mark = *quote == QuoteType::Single ? '\'' : *quote == QuoteType::Double ? '"' : '`';
    auto range = quote_range(buffer, offset, mark);
    if (!range || around) return range;
    // A range from quote_range holds both marks, so dropping one at each end cannot cross over.
    // Two marks side by side give an empty range, which an operator can still use as a place to
    // insert.
    return CharRange{range->start + 1, range->end - 1};
  }
  auto range = around_bracket_range(buffer, offset, std::get<BracketType>(object.object_type));
  if (!range || around) return range;
  return inner_bracket_range(buffer, *range, trim_leading_line);
}

// The full case mappings. A character whose case folding is longer than itself (sharp s,
// ligatures, Greek with iota subscript) upper-cases piece by piece, as its special casing does;
// dotted capital I lower-cases to i with a combining dot.
std::u32string full_upper(char32_t c) {
  const auto code = static_cast<utf8proc_int32_t>(c);
  // Folding is tried only for characters that are not upper case already; those go straight to the
  // single mapping at the end.
  if (!utf8proc_isupper(code)) {
    utf8proc_int32_t folded[4];
    int boundclass = 0;
    const auto n = utf8proc_decompose_char(code, folded, 4, UTF8PROC_CASEFOLD, &boundclass);
    // One folded character means the simple mapping is enough, and a negative or too large result
    // means the buffer holds nothing to use. Sharp s folds to "ss", so it becomes "SS" here.
    if (n > 1 && n <= 4) {
      std::u32string out;
      for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(utf8proc_toupper(folded[i]));
      return out;
    }
  }
  return std::u32string(1, static_cast<char32_t>(utf8proc_toupper(code)));
}

std::u32string full_lower(char32_t c) {
  if (c == U'\u0130') return U"i\u0307";
  return std::u32string(1, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
}

bool is_cased(char32_t c) {
  const auto code = static_cast<utf8proc_int32_t>(c);
  // Title-case letters have neither plain case but still count as letters of a word for the sigma
  // rule.
  return utf8proc_islower(code) || utf8proc_isupper(code) || utf8proc_category(code) == UTF8PROC_CATEGORY_LT;
}

// Marks, format characters and the in-word punctuation that the final-sigma rule looks through.
bool is_case_ignorable(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      return c == '\'' || c == '.' || c == ':' || c == U'\u00b7' || c == U'\u2019';
  }
}

// A capital sigma ends a word when a cased letter comes before it and none after it.
bool is_final_sigma(const std::u32string& text, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && is_case_ignorable(text[before - 1])) --before;
  // A sigma with no letter before it, such as one standing alone, is not a final one and takes the
  // ordinary small form.
  if (before == 0 || !is_cased(text[before - 1])) return false;
  std::size_t after = at + 1;
  while (after < text.size() && is_case_ignorable(text[after])) ++after;
  return after == text.size() || !is_cased(text[after]);
}

std::string convert_case(std::string_view text, VimOperator op) {
  std::u32string chars;
  // The text is decoded as a whole first, because the sigma rule needs the neighbours on both
  // sides of a character.
  for (std::string_view rest = text; !rest.empty();) chars += buffer::pop_front_char(rest);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const auto code = static_cast<utf8proc_int32_t>(c);
    std::u32string mapped;
    if (op == VimOperator::Uppercase) {
      mapped = full_upper(c);
    } else if (op == VimOperator::Lowercase) {
      // A word of capitals that ends in sigma gets the final small form there, while a sigma
      // inside the word gets the ordinary one. The rule sees just the text passed in.
      mapped = c == U'\u03a3' && is_final_sigma(chars, i) ? std::u32string(1, U'\u03c2') : full_lower(c);
    } else if (utf8proc_islower(code)) {
      // Toggling keeps the length: the first character of the other case's mapping.
      mapped = full_upper(c).substr(0, 1);
    } else if (utf8proc_isupper(code)) {
      mapped = full_lower(c).substr(0, 1);
    } else {
      // Digits, punctuation and title-case letters pass through a toggle unchanged.
      mapped = c;
    }
    for (char32_t m : mapped) kivo::text::append_utf8(out, m);
  }
  return out;
}

std::string repeat(std::string_view text, std::uint32_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (std::uint32_t i = 0; i < count; ++i) out += text;
  return out;
}

std::vector<Selection> carets_at(const Buffer& buffer, const std::vector<std::uint64_t>& offsets) {
  std::vector<Selection> carets;
  for (std::uint64_t offset : offsets) {
    // Offsets past the end are held to it, so the fatal stop below is left for an offset within
    // the text that yields no anchor.
    auto anchor = buffer.anchor_at(std::min(offset, buffer.len()), Bias::Left);
    if (!anchor) kivo::fatal("Should be able to get anchor");
    carets.push_back(Selection::caret(*anchor));
  }
  return carets;
}

}  // namespace

void EditorModel::carets_in_batch(const std::function<std::uint64_t(const Buffer&, const Selection&)>& to,
                                  EditorContext& cx) {
  const Buffer& buffer = active_buffer(cx.app);
  // All the targets are worked out before the selections change, because the callback reads the
  // old selections and the loop walks that same list.
  std::vector<std::uint64_t> offsets;
  for (const Selection& selection : buffer.selections()) offsets.push_back(to(buffer, selection));
  change_selections(carets_at(buffer, offsets), cx);
}

void EditorModel::vim_navigate(const VimMotion& motion, std::uint32_t count, bool select, EditorContext& cx) {
  // A count of 0 stands for no count given and is treated as 1.
  const std::uint64_t n = std::max<std::uint32_t>(count, 1);
  if (const auto* character = std::get_if<CharacterMotion>(&motion)) {
    if (*character == CharacterMotion::Up || *character == CharacterMotion::Down) {
      // Plain vertical moves are handed to the shared vertical move and return early, so the
      // visitor below meets only the left, right and wrapping character motions.
      move_vertically(select, *character == CharacterMotion::Up ? -static_cast<std::int64_t>(n)
                                                                  : static_cast<std::int64_t>(n), cx);
      // The vertical move can leave a caret after the last character of a shorter row, so a second
      // pass pulls it back. With a selection the head may stay there.
      if (!select) move_heads(false, [](const Buffer& b, const Selection& s) { return clamp_to_row(b, head_of(b, s)); }, cx);
      return;
    }
  }
  if (const auto* vertical = std::get_if<FirstNonWhitespaceMotion>(&motion)) {
    // The third form counts the present row as the first: a count of 1 moves no rows and a count
    // of 3 moves two down.
    const std::int64_t rows = *vertical == FirstNonWhitespaceMotion::Up     ? -static_cast<std::int64_t>(n)
                              : *vertical == FirstNonWhitespaceMotion::Down ? static_cast<std::int64_t>(n)
                                                                            : static_cast<std::int64_t>(n) - 1;
    // The row changes first. The visitor then reads the head anew and only has to set the column
    // in the row it reached.
    if (rows != 0) move_vertically(select, rows, cx);
  }
  move_heads(select, [&](const Buffer& buffer, const Selection& selection) -> std::uint64_t {
    const std::uint64_t head = head_of(buffer, selection);
    const Point point = point_of(buffer, head);
    std::uint64_t to = head;
    std::visit(
        [&](const auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, CharacterMotion>) {
            if (m == CharacterMotion::Left || m == CharacterMotion::Right) {
              to = by_characters(buffer, head, n, m == CharacterMotion::Right, true);
            } else {
              to = by_characters_wrapping(buffer, head, n, m == CharacterMotion::WrappingRight);
            }
          } else if constexpr (std::is_same_v<M, WordMotion>) {
            to = word_target(buffer, head, m, count);
          } else if constexpr (std::is_same_v<M, LineMotion>) {
            if (m == LineMotion::Start) {
              to = row_start(buffer, point.row);
            } else if (m == LineMotion::FirstNonWhitespace) {
              to = offset_of(buffer, {point.row, first_non_whitespace_column(buffer, point.row)});
            } else {
              // The count includes the present row, so 3 from row 4 ends on row 6, and a larger
              // count stops at the last row.
              to = row_end(buffer, std::min<std::uint64_t>(point.row + n - 1, last_row(buffer)));
            }
          } else if constexpr (std::is_same_v<M, FirstNonWhitespaceMotion>) {
            to = offset_of(buffer, {point.row, first_non_whitespace_column(buffer, point.row)});
          } else if constexpr (std::is_same_v<M, FindCharMotion>) {
            to = find_in_row(buffer, head, count, m, select);
          } else if constexpr (std::is_same_v<M, JumpToFirstLine>) {
            to = 0;
          } else if constexpr (std::is_same_v<M, JumpToLastLine>) {
            to = row_start(buffer, last_row(buffer));
          } else if constexpr (std::is_same_v<M, JumpToMatchingBracket>) {
            to = matching_bracket(buffer, head).value_or(head);
          } else if constexpr (std::is_same_v<M, JumpToUnmatchedBracket>) {
            to = unmatched_bracket(buffer, head, m.bracket);
          }
        },
        motion);
    // Every non-selecting motion leaves through the clamp, which is why the targets above may
    // point at a row's end.
    return select ? to : clamp_to_row(buffer, to);
  }, cx);
}

std::pair<std::vector<CharRange>, bool> EditorModel::vim_operand_ranges(const VimOperand& operand, VimOperator op,
                                                                        std::uint32_t count,
                                                                        const Buffer& buffer) const {
  // A change leaves the line break in place, so an empty row remains for the new text to go into.
  const bool line_break = op != VimOperator::Change;
  const std::uint64_t n = std::max<std::uint32_t>(count, 1);
  std::vector<CharRange> ranges;
  bool linewise = std::holds_alternative<LineOperand>(operand);
  if (const auto* motion = std::get_if<MotionOperand>(&operand)) linewise = motion->motion_type == MotionType::Linewise;
  for (const Selection& selection : buffer.selections()) {
    const std::uint64_t head = head_of(buffer, selection);
    const Point point = point_of(buffer, head);
    const std::uint32_t last = last_row(buffer);
    // Both row helpers hold to the text. The one for going up tests before it subtracts, since an
    // unsigned row below 0 would wrap to a huge one.
    const auto rows_down = [&](std::uint64_t k) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(point.row + k, last)); };
    const auto rows_up = [&](std::uint64_t k) { return static_cast<std::uint32_t>(point.row > k ? point.row - k : 0); };
    if (std::holds_alternative<LineOperand>(operand)) {
      // The present row counts as the first, so 3 from row 4 covers rows 4 to 6.
      ranges.push_back(whole_rows(buffer, point.row, rows_down(n - 1), line_break));
      continue;
    }
    if (const auto* object = std::get_if<VimTextObject>(&operand)) {
      // A caret with no such object around it adds no range and so takes no part in the command.
      if (auto range = text_object_range(buffer, head, *object, true)) ranges.push_back(*range);
      continue;
    }
    const MotionOperand& motion_operand = std::get<MotionOperand>(operand);
    const MotionType motion_type = motion_operand.motion_type;
    const VimMotion& motion = motion_operand.motion;
    std::optional<CharRange> range;
    std::visit(
        [&](const auto& m) {
          using M = std::decay_t<decltype(m)>;
          // Motions can go either way from the head, while a range must run from low to high.
          const auto between = [&](std::uint64_t a, std::uint64_t b) { range = CharRange{std::min(a, b), std::max(a, b)}; };
          if constexpr (std::is_same_v<M, CharacterMotion>) {
            switch (m) {
              case CharacterMotion::Up: range = CharRange{row_start(buffer, rows_up(n)), head}; break;
              case CharacterMotion::Down: range = CharRange{head, row_end(buffer, rows_down(n))}; break;
              case CharacterMotion::Left: case CharacterMotion::Right:
                between(head, by_characters(buffer, head, n, m == CharacterMotion::Right, true));
                break;
              default: between(head, by_characters(buffer, head, n, m == CharacterMotion::WrappingRight, false));
            }
          } else if constexpr (std::is_same_v<M, WordMotion>) {
            const std::uint64_t target = word_target(buffer, head, m, count);
            if (m.direction == VimDirection::Forward && m.bound == WordBound::End) {
              // The target of an end-of-word motion is a character the operator must include, so
              // the range ends one past it. From 0 in "foo bar" a target of 2 gives 0 to 3.
              range = CharRange{head, std::min(target + 1, buffer.len())};
            } else if (m.direction == VimDirection::Forward) {
              std::uint64_t end = target;
              // One word forward stops before the row's line break.
              if (count == 1 && target > head) end = std::min(end, row_end(buffer, point.row));
              range = CharRange{head, std::max(end, head)};
            } else {
              std::uint64_t end = head;
              // From the start of a row, one word back must not join the rows. In "foo\nbar" from
              // 4, the end moves to 3 and the range 0 to 3 leaves the line break. An empty row
              // above is excluded, as there the break is all there is to take.
              if (count == 1 && m.bound == WordBound::Start && point.column == 0 && point.row > 0 &&
                  row_len(buffer, point.row - 1) > 0) {
                end = head - 1;
              }
              range = CharRange{std::min(target, end), end};
            }
          } else if constexpr (std::is_same_v<M, LineMotion>) {
            if (m == LineMotion::Start) {
              between(head, row_start(buffer, point.row));
            } else if (m == LineMotion::FirstNonWhitespace) {
              between(head, offset_of(buffer, {point.row, first_non_whitespace_column(buffer, point.row)}));
            } else {
              between(head, row_end(buffer, rows_down(n - 1)));
            }
          } else if constexpr (std::is_same_v<M, FirstNonWhitespaceMotion>) {
            if (m == FirstNonWhitespaceMotion::Up) {
              between(head, row_start(buffer, rows_up(n)));
            } else {
              between(head, row_end(buffer, rows_down(m == FirstNonWhitespaceMotion::Down ? n : n - 1)));
            }
          } else if constexpr (std::is_same_v<M, FindCharMotion>) {
            const std::uint64_t target = find_in_row(buffer, head, 1, m, true);
            // The search returns the head when it finds nothing, and then no range may be made.
            if (target != head) between(head, target);
          } else if constexpr (std::is_same_v<M, JumpToFirstLine>) {
            range = CharRange{0, head};
          } else if constexpr (std::is_same_v<M, JumpToLastLine>) {
            range = CharRange{head, buffer.len()};
          } else if constexpr (std::is_same_v<M, JumpToMatchingBracket>) {
            if (auto partner = matching_bracket(buffer, head)) {
              // Both brackets belong to the range, so its end goes one past the later one: in
              // "(a)" from 0 it is 0 to 3.
              range = CharRange{std::min(head, *partner), std::min(std::max(head, *partner) + 1, buffer.len())};
            }
          } else if constexpr (std::is_same_v<M, JumpToUnmatchedBracket>) {
            between(head, unmatched_bracket(buffer, head, m.bracket));
          }
        },
        motion);
    // A motion that found no target drops this caret; if every caret is dropped, the operator gets
    // an empty list and does nothing.
    if (!range) continue;
    if (motion_type == MotionType::Linewise) {
      // The motion's own range only has to touch the right rows here, because it is widened to
      // whole rows.
      range = whole_rows(buffer, point_of(buffer, range->start).row, point_of(buffer, range->end).row, line_break);
    }
    ranges.push_back(*range);
  }
  // The merge below compares each range with the last one kept, which works only in ascending
  // order. The case conversion also relies on getting ranges in order and apart.
  std::sort(ranges.begin(), ranges.end(), [](const CharRange& a, const CharRange& b) { return a.start < b.start; });
  // Overlapping ranges act once.
  std::vector<CharRange> merged;
  for (const CharRange& range : ranges) {
    // Ranges that merely touch are joined as well. Carets on two adjacent rows that give 2 to 4
    // and 4 to 6 become one range 2 to 6, so its text is yanked as one piece with no extra line
    // feed.
    if (!merged.empty() && range.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  return {std::move(merged), linewise};
}

void EditorModel::vim_apply_operator(VimOperator op, std::vector<CharRange> ranges, bool linewise,
                                     char32_t register_name, const std::string& replacement,
                                     VimRegisters& registers, EditorContext& cx) {
  // With no range the register keeps its contents and the carets stay, so a failed search does not
  // wipe what was yanked before.
  if (ranges.empty()) return;
  const Buffer& buffer = active_buffer(cx.app);
  // The text is read before any edit, while the offsets still fit the buffer. Several ranges are
  // joined by line feeds into one register entry.
  std::string yanked;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) yanked += '\n';
    yanked += buffer.text_in_range(ranges[i].start, ranges[i].end);
  }
  if (op == VimOperator::Delete || op == VimOperator::Change || op == VimOperator::Yank) {
    // The row flag is stored with the text because vim_paste chooses by it between pasting within
    // a row and pasting rows. Case conversions leave the register alone.
    registers.write(register_name, RegisterEntry{yanked, linewise});
  }
  std::vector<std::uint64_t> starts;
  for (const CharRange& range : ranges) starts.push_back(range.start);
  if (op == VimOperator::Yank) {
    // A yank within rows puts each caret at the start of its range; a yank of whole rows leaves
    // the carets where they are.
    if (!linewise) change_selections(carets_at(buffer, starts), cx);
    return;
  }
  std::vector<Selection> selections;
  for (const CharRange& range : ranges) {
    auto selection = buffer.selection_from_offsets(range.start, range.end);
    if (!selection) kivo::fatal("Offset should be in range");
    selections.push_back(std::move(*selection));
  }
  change_selections(std::move(selections), cx);
  if (op == VimOperator::Delete || op == VimOperator::Change) {
    // All ranges are replaced through one set of selections, so no offset has to be corrected for
    // the edits before it.
    replace_selections(replacement, true, cx);
    if (op == VimOperator::Delete && linewise) {
      // After rows are deleted the caret goes to the start of the row it ended on. When the last
      // row went, the break before it went too, so that is the row above.
      carets_in_batch([](const Buffer& b, const Selection& s) {
        return row_start(b, point_of(b, head_of(b, s)).row);
      }, cx);
    }
    return;
  }
  // Each range converts its own text.
  std::vector<std::uint64_t> shifted;
  // This carries how much the earlier conversions lengthened or shortened the text. Upper-casing a
  // sharp s at 0 to 1 and a letter at 2 to 3 writes two characters first, so the second range is
  // read at 3 to 4.
  std::int64_t shift = 0;
  for (const CharRange& range : ranges) {
    // The buffer is read again on each pass because the edit below has changed it.
    const Buffer& now = active_buffer(cx.app);
    const std::uint64_t start = static_cast<std::uint64_t>(static_cast<std::int64_t>(range.start) + shift);
    const std::uint64_t end = static_cast<std::uint64_t>(static_cast<std::int64_t>(range.end) + shift);
    const std::string converted = convert_case(now.text_in_range(start, end), op);
    edit_ranges({CharRange{start, end}}, converted, cx);
    shift += static_cast<std::int64_t>(kivo::text::code_point_count(converted)) - static_cast<std::int64_t>(end - start);
    // A corrected start stays valid to the end, since the later ranges all lie after it.
    shifted.push_back(start);
  }
  change_selections(carets_at(active_buffer(cx.app), shifted), cx);
}

void EditorModel::vim_operate(const event::Operation& operation, std::uint32_t count, VimRegisters& registers,
                              EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoVim;
  // A yank changes no text, so it needs only a selection batch and records no undo.
  if (operation.op == VimOperator::Yank) options.kind = EditKind::SelectionsOnly;
  // The operation is copied into the step, but the registers are held by reference and must live
  // as long as the step can run.
  const auto step = [operation, count, &registers](EditorModel& model, EditorContext& cx) {
    auto [ranges, linewise] = model.vim_operand_ranges(operation.operand, operation.op, count, model.active_buffer(cx.app));
    model.vim_apply_operator(operation.op, std::move(ranges), linewise, operation.register_name,
                             operation.replacement_text, registers, cx);
    // Normal mode rests on a character.
    if (operation.op == VimOperator::Delete) {
      // Deleting to the end of a row leaves the caret past its last character.
      model.carets_in_batch([](const Buffer& b, const Selection& s) { return clamp_to_row(b, head_of(b, s)); }, cx);
    }
    // A repeated change ends in normal mode, on the last character it typed.
    if (operation.op == VimOperator::Change && !operation.replacement_text.empty()) {
      model.carets_in_batch([](const Buffer& b, const Selection& s) {
        return by_characters(b, head_of(b, s), 1, false, true);
      }, cx);
    }
  };
  if (options.kind == EditKind::SelectionsOnly) {
    // The body of a selection-only edit does not run, so the step is passed as the part before it.
    // That part also runs while the model is merely selectable, which lets text be yanked where it
    // cannot be edited.
    options.before_edit = step;
    perform_edit(options, nullptr, cx);
  } else {
    perform_edit(options, step, cx);
  }
}

void EditorModel::vim_visual_operate(const event::VisualOperator& operation, VimRegisters& registers,
                                     EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoVim;
  if (operation.op == VimOperator::Yank) options.kind = EditKind::SelectionsOnly;
  const auto step = [operation, &registers](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    const bool linewise = operation.motion_type == MotionType::Linewise;
    std::vector<CharRange> ranges;
    // These are ordered ranges, so with the head before the tail it is the tail's character that
    // the extension below takes in.
    for (const CharRange& range : buffer.selection_ranges()) {
      if (linewise) {
        // For whole rows just the rows of the two ends matter, and a change again keeps the line
        // break.
        ranges.push_back(whole_rows(buffer, point_of(buffer, range.start).row, point_of(buffer, range.end).row,
                                    operation.op != VimOperator::Change));
      } else {
        // The character under the head is part of the selection.
        ranges.push_back(CharRange{range.start, buffer::next_grapheme_boundary(buffer, range.end)});
      }
    }
    model.vim_apply_operator(operation.op, std::move(ranges), linewise, operation.register_name, "", registers, cx);
  };
  if (options.kind == EditKind::SelectionsOnly) {
    options.before_edit = step;
    perform_edit(options, nullptr, cx);
  } else {
    perform_edit(options, step, cx);
  }
}

void EditorModel::vim_select_text_object(const VimTextObject& object, EditorContext& cx) {
  selections_command([object](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    std::vector<Selection> selections;
    for (const Selection& selection : buffer.selections()) {
      auto range = text_object_range(buffer, head_of(buffer, selection), object, false);
      // A missing or empty object, such as the inside of an empty pair, cannot hold a head on its
      // last character, so the old selection is kept.
      if (!range || range->end <= range->start) {
        selections.push_back(selection);
        continue;
      }
      // The head is put on the last character and not past it, because vim_visual_operate adds the
      // character under the head. A word at 0 to 3 is selected as 0 to 2 and covered in full when
      // an operator runs.
      auto chosen = buffer.selection_from_offsets(range->start, range->end - 1);
      selections.push_back(chosen ? *chosen : selection);
    }
    model.change_selections(std::move(selections), cx);
  }, cx);
}

void EditorModel::vim_change_mode(const event::ChangeMode& change, EditorContext& cx) {
  const VimMode mode = change.new_mode.mode;
  if (mode == VimMode::Normal) {
    move_heads(false, [old = change.old_mode](const Buffer& b, const Selection& s) {
      std::uint64_t head = head_of(b, s);
      // The step back stays within the row, so a caret at column 0 does not move to the row above.
      if (old == VimMode::Insert) head = by_characters(b, head, 1, false, true);
      return clamp_to_row(b, head);
    }, cx);
    return;
  }
  // Entering a mode other than normal or insert leaves the selections as they are.
  if (mode != VimMode::Insert) return;
  switch (change.new_mode.position) {
    case InsertPosition::AtCursor:
      return;
    case InsertPosition::AfterCursor:
      return move_heads(false, [](const Buffer& b, const Selection& s) {
        // No clamp follows here: on the last character the caret must be able to pass it to append
        // at the row's end.
        return by_characters(b, head_of(b, s), 1, true, true);
      }, cx);
    case InsertPosition::LineFirstNonWhitespace:
      return move_heads(false, [](const Buffer& b, const Selection& s) {
        const std::uint32_t row = point_of(b, head_of(b, s)).row;
        return offset_of(b, {row, first_non_whitespace_column(b, row)});
      }, cx);
    case InsertPosition::LineEnd:
      return move_heads(false, [](const Buffer& b, const Selection& s) {
        return row_end(b, point_of(b, head_of(b, s)).row);
      }, cx);
    case InsertPosition::LineAbove:
    case InsertPosition::LineBelow: {
      const bool below = change.new_mode.position == InsertPosition::LineBelow;
      EditOptions options;
      options.undo_kind = kUndoVim;
      // Opening a row changes text, so unlike the other positions it needs a full edit, and caret
      // and line break go into one batch.
      perform_edit(options, [below](EditorModel& model, EditorContext& cx) {
        model.carets_in_batch([below](const Buffer& b, const Selection& s) {
          const std::uint32_t row = point_of(b, head_of(b, s)).row;
          return below ? row_end(b, row) : row_start(b, row);
        }, cx);
        model.replace_selections("\n", true, cx);
        if (!below) {
          // Inserting the break at a row's start pushes that row down and leaves the caret in
          // front of its text. One step back puts it on the new empty row: with a row start of 4
          // the caret is at 5 and returns to 4.
          model.carets_in_batch([](const Buffer& b, const Selection& s) { return head_of(b, s) - 1; }, cx);
        }
      }, cx);
      return;
    }
  }
}

void EditorModel::vim_insert_text(std::string_view text, InsertPosition position, std::uint32_t count,
                                  EditorContext& cx) {
  // The insert goes where its command put the cursor: `.` after `A` types at the line end again.
  const event::ChangeMode to_position{{VimMode::Insert, position}, VimMode::Normal};
  if (position == InsertPosition::LineAbove || position == InsertPosition::LineBelow) {
    // Each repetition opens a row of its own, next to the one typed in the pass before. For the
    // other positions the copies form one run of text instead.
    for (std::uint32_t i = 0; i < count; ++i) {
      vim_change_mode(to_position, cx);
      insert_at_selections(text, kUndoVim, cx);
    }
  } else {
    vim_change_mode(to_position, cx);
    insert_at_selections(repeat(text, count), kUndoVim, cx);
  }
  // The command ends as if insert mode had been left, which puts the caret on the last character
  // typed.
  vim_change_mode(event::ChangeMode{{VimMode::Normal, InsertPosition::AtCursor}, VimMode::Insert}, cx);
}

void EditorModel::vim_paste(VimDirection direction, std::uint32_t count, const RegisterEntry& entry,
                            EditorContext& cx) {
  const std::uint32_t n = std::max<std::uint32_t>(count, 1);
  EditOptions options;
  options.undo_kind = kUndoVim;
  const bool after = direction == VimDirection::Forward;
  perform_edit(options, [entry, n, after](EditorModel& model, EditorContext& cx) {
    if (!entry.linewise) {
      if (after) {
        model.carets_in_batch([](const Buffer& b, const Selection& s) {
          const std::uint64_t head = head_of(b, s);
          const Point point = point_of(b, head);
          // Only past a character of the row: an empty row takes the text where the caret is.
          return row_len(b, point.row) > point.column ? buffer::next_grapheme_boundary(b, head) : head;
        }, cx);
      }
      // The copies go in as one text, so a count does not multiply the edits.
      model.replace_selections(repeat(entry.text, n), true, cx);
      model.carets_in_batch([](const Buffer& b, const Selection& s) {
        // The step back is not bound to the row, because pasted text that ends in a line break
        // leaves the caret at the start of the next row.
        return by_characters(b, head_of(b, s), 1, false, false);
      }, cx);
      return;
    }
    // Rows taken with their break end in one, and each copy below brings its own, so the breaks at
    // the end come off first to avoid an empty row between copies.
    std::string lines = entry.text;
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    if (after) {
      model.carets_in_batch([](const Buffer& b, const Selection& s) { return row_end(b, point_of(b, head_of(b, s)).row); }, cx);
      // The break leads each copy, which works on the last row too, where no break follows.
      model.replace_selections(repeat("\n" + lines, n), true, cx);
      // The caret goes to the first pasted row.
      const std::uint64_t rows = static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n') + 1) * n;
      model.carets_in_batch([rows](const Buffer& b, const Selection& s) {
        const std::uint32_t row = point_of(b, head_of(b, s)).row;
        // The caret stands on the last pasted row. Two rows pasted twice below row 5 make 4 rows
        // and end on row 9, so the first is 9 + 1 - 4 = 6. The test keeps the unsigned result from
        // wrapping.
        const std::uint32_t first = static_cast<std::uint32_t>(row + 1 >= rows ? row + 1 - rows : 0);
        return offset_of(b, {first, first_non_whitespace_column(b, first)});
      }, cx);
    } else {
      model.carets_in_batch([](const Buffer& b, const Selection& s) { return row_start(b, point_of(b, head_of(b, s)).row); }, cx);
      // Pasting above, the break follows each copy and pushes the present row down.
      const std::string text = repeat(lines + "\n", n);
      model.replace_selections(text, false, cx);
      model.carets_in_batch([](const Buffer& b, const Selection& s) {
        // The caret goes to the tail of each selection, with the head as the fallback when the
        // tail does not resolve.
        auto offset = b.offset_for_anchor(s.tail());
        return offset ? *offset : head_of(b, s);
      }, cx);
    }
  }, cx);
}

void EditorModel::vim_replace_chars(std::uint32_t count, char32_t c, EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoVim;
  perform_edit(options, [count, c](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    const Selection& last = buffer.selections().back();
    const std::uint64_t end = buffer.offset_for_anchor(last.end).value_or(0);
    const Point point = point_of(buffer, end);
    // The room left in the row is tested before anything changes, so the command applies in full
    // or not at all: in "abcd" at column 2, a count of 3 exceeds the 2 left and nothing happens.
    // The inner minimum keeps the subtraction from going below 0.
    if (count > row_len(buffer, point.row) - std::min(point.column, row_len(buffer, point.row))) return;
    std::vector<CharRange> ranges;
    for (const Selection& selection : buffer.selections()) {
      const std::uint64_t head = head_of(buffer, selection);
      ranges.push_back({head, by_characters(buffer, head, count, true, true)});
    }
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) kivo::text::append_utf8(text, c);
    std::vector<Selection> selections;
    for (const CharRange& range : ranges) selections.push_back(*buffer.selection_from_offsets(range.start, range.end));
    model.change_selections(std::move(selections), cx);
    model.replace_selections(text, true, cx);
    // The replacement leaves the caret after the new text; one step back within the row rests it
    // on the last replaced character.
    model.carets_in_batch([](const Buffer& b, const Selection& s) {
      return by_characters(b, head_of(b, s), 1, false, true);
    }, cx);
  }, cx);
}

void EditorModel::vim_toggle_case(std::uint32_t count, EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoVim;
  perform_edit(options, [count](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    std::vector<CharRange> ranges;
    for (const Selection& selection : buffer.selections()) {
      const std::uint64_t head = head_of(buffer, selection);
      const Point point = point_of(buffer, head);
      const std::uint32_t left = row_len(buffer, point.row) - std::min(point.column, row_len(buffer, point.row));
      // The count is cut to what is left in the row, so the line break is not reached, and on an
      // empty row the range is empty.
      ranges.push_back({head, head + std::min<std::uint32_t>(std::max<std::uint32_t>(count, 1), left)});
    }
    // The ranges are converted one by one as in vim_apply_operator, which needs them in ascending
    // order. A toggle writes one character for each it reads.
    std::int64_t shift = 0;
    std::vector<std::uint64_t> carets;
    for (const CharRange& range : ranges) {
      const Buffer& now = model.active_buffer(cx.app);
      const std::uint64_t start = static_cast<std::uint64_t>(static_cast<std::int64_t>(range.start) + shift);
      const std::uint64_t end = static_cast<std::uint64_t>(static_cast<std::int64_t>(range.end) + shift);
      const std::string converted = convert_case(now.text_in_range(start, end), VimOperator::ToggleCase);
      model.edit_ranges({CharRange{start, end}}, converted, cx);
      const std::uint64_t written = kivo::text::code_point_count(converted);
      shift += static_cast<std::int64_t>(written) - static_cast<std::int64_t>(end - start);
      // The caret moves past the converted text, so repeating the command goes on along the row.
      carets.push_back(start + written);
    }
    const Buffer& after = model.active_buffer(cx.app);
    std::vector<std::uint64_t> clamped;
    // Clamping waits until all edits are done, so it measures the final rows. In "ab" from 0 a
    // count of 5 converts both characters, and the caret at 2 is pulled back to 1.
    for (std::uint64_t caret : carets) clamped.push_back(clamp_to_row(after, caret));
    model.change_selections(carets_at(after, clamped), cx);
  }, cx);
}

void EditorModel::vim_join_lines(std::uint32_t count, EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoVim;
  // The count names rows and not breaks: 0, 1 and 2 all make one join, and 5 makes four.
  const std::uint32_t joins = std::max<std::uint32_t>(count, 2) - 1;
  perform_edit(options, [joins](EditorModel& model, EditorContext& cx) {
    for (std::uint32_t i = 0; i < joins; ++i) {
      const Buffer& buffer = model.active_buffer(cx.app);
      // Joining works from the first selection alone, and the caret set at the end of each pass
      // replaces any others.
      const std::uint32_t row = point_of(buffer, head_of(buffer, buffer.selections().front())).row;
      // The last row has nothing below to join, so a count that is too large stops here with the
      // joins made so far.
      if (row >= last_row(buffer)) break;
      const std::uint64_t at = row_end(buffer, row);
      const std::uint32_t indent = first_non_whitespace_column(buffer, row + 1);
      const bool next_empty = row_len(buffer, row + 1) == 0 || indent == row_len(buffer, row + 1);
      // The next row's indentation goes with the line break. In "ab\n  cd" the range is 2 to 5 and
      // the result is "ab cd".
      const std::uint64_t removed_to = next_empty ? row_end(buffer, row + 1) : row_start(buffer, row + 1) + indent;
      // An empty first row gets no space, which would otherwise become an indent before the joined
      // text.
      const bool space = !next_empty && row_len(buffer, row) > 0;
      model.edit_ranges({CharRange{at, removed_to}}, space ? " " : "", cx);
      // The caret goes to the seam, which lies on the joined row, so the next pass finds that same
      // row and takes in the one after it.
      model.change_selections(carets_at(model.active_buffer(cx.app), {at}), cx);
    }
  }, cx);
}

}  // namespace kivo::editor
