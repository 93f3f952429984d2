// Moving around the grid: the cursor moves of the terminal operations, and moving through grid
// text by brackets, whitespace-delimited words, smart selection and byte offsets.
#include <algorithm>

#include "terminal/model/grid/grapheme_cursor.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/grid_log.h"

namespace kivo::terminal::model::grid {

namespace {

// Limits a word walk to this many graphemes in one direction. A longer word is cut there, not
// refused.
constexpr std::uint64_t max_word_steps = 999;

// Ends a whitespace-delimited word; an empty cell counts as whitespace.
bool is_whitespace(char32_t c) { return c == 0 || is_white_space(c); }

// Bytes the character takes in UTF-8, used to relate offsets in extracted text to positions in the
// grid.
std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The other half of a bracket pair, or 0 for a character that is not a bracket.
char32_t bracket_partner(char32_t c) {
  switch (c) {
    case U'(': return U')';
    case U')': return U'(';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    case U'<': return U'>';
    case U'>': return U'<';
    default: return 0;
  }
}

bool is_opening(char32_t c) { return c == U'(' || c == U'[' || c == U'{' || c == U'<'; }

// Walks in absolute points but takes and answers displayed ones. A point on whitespace is its own
// answer. The error carries the displayed point as it was given.
std::expected<Point, NoCellAt> walk_word(const GridHandler& grid, Point displayed, bool forward) {
  const Point start = grid.displayed_to_absolute_point(displayed);
  GraphemeCursor cursor(grid, start, CursorBoundary::Grid);
  if (!cursor.valid()) return std::unexpected(NoCellAt{displayed});
  Point reached = cursor.point();
  if (!is_whitespace(cursor.base_char())) {
    for (std::uint64_t steps = 0; steps < max_word_steps; ++steps) {
      if (forward) {
        cursor.move_forward();
      } else {
        cursor.move_backward();
      }
      if (!cursor.valid() || is_whitespace(cursor.base_char())) break;
      // Recorded only after the checks above, so it stays on the last character of the word when
      // the cursor moves onto whitespace or off the grid.
      reached = cursor.point();
    }
  }
  return grid.displayed_point(reached);
}

}  // namespace

// ---- Cursor moves ----

// Only the moves below use it; inlined into each, it saves a call per cursor move.
[[gnu::always_inline]] inline void GridHandler::goto_absolute(std::uint64_t line, std::uint64_t col) {
  // Has to see the cursor before it moves. Likewise track_cursor_at runs twice, once for the old
  // position and once for the new.
  remember_furthest();
  const std::uint64_t history = history_size();
  track_cursor_at(history);
  const bool origin = mode_ & term_mode::ORIGIN;
  // `line` is already a line of the screen; origin mode only narrows the range it is held to. The
  // region's end is exclusive, hence the minus one.
  const std::uint64_t low = origin ? scroll_region_.start : 0;
  const std::uint64_t high = (origin ? scroll_region_.end : visible_rows()) - 1;
  Cursor& cursor = storage_.cursor;
  cursor.point.line = std::clamp(line, low, high);
  cursor.point.col = std::min(col, columns() - 1);
  // A wrap still pending from the last column must not carry over, or the next character would not
  // land where the cursor was put.
  cursor.input_needs_wrap = false;
  track_cursor_at(history);
}

void GridHandler::goto_point(VisibleRow line, Column col) {
  grid_trace("Going to: line={}, col={}", line.value, col.value);
  const std::uint64_t base = (mode_ & term_mode::ORIGIN) ? scroll_region_.start : 0;
  goto_absolute(base + line.value, col.value);
}

void GridHandler::goto_line(VisibleRow line) { goto_point(line, Column{storage_.cursor.point.col}); }

void GridHandler::goto_col(Column col) {
  grid_trace("Going to column: {}", col.value);
  // Bypasses goto_point: the cursor's line already includes the region start, which would
  // otherwise be added again.
  goto_absolute(storage_.cursor.point.line, col.value);
}

// The relative moves measure from the cursor's own line, so origin mode adds the region start
// only once (through the clamp), not on top of a line that already includes it.
// As on the DEC terminals: a move up from inside the region or below it stops at the top
// margin, one from above it at the first line.
std::uint64_t GridHandler::line_up(std::size_t n) const {
  const std::uint64_t line = storage_.cursor.point.line;
  const std::uint64_t top = line >= scroll_region_.start ? scroll_region_.start : 0;
  return line - std::min<std::uint64_t>(n, line - top);
}

// A move down from inside the region or above it stops at the bottom margin, one from below it
// at the last line.
std::uint64_t GridHandler::line_down(std::size_t n) const {
  const std::uint64_t line = storage_.cursor.point.line;
  const std::uint64_t bottom = (line < scroll_region_.end ? scroll_region_.end : visible_rows()) - 1;
  // The inner minimum makes the distance zero, not a huge unsigned number, should the line lie
  // past the bottom.
  return line + std::min<std::uint64_t>(n, bottom - std::min(line, bottom));
}

void GridHandler::move_up(std::size_t n) {
  grid_trace("Moving up: {}", n);
  goto_absolute(line_up(n), storage_.cursor.point.col);
}

void GridHandler::move_down(std::size_t n) {
  grid_trace("Moving down: {}", n);
  goto_absolute(line_down(n), storage_.cursor.point.col);
}

void GridHandler::move_up_and_cr(std::size_t n) {
  grid_trace("Moving up and cr: {}", n);
  goto_absolute(line_up(n), 0);
}

void GridHandler::move_down_and_cr(std::size_t n) {
  grid_trace("Moving down and cr: {}", n);
  goto_absolute(line_down(n), 0);
}

void GridHandler::move_forward(std::size_t n) {
  grid_trace("Moving forward: {}", n);
  Cursor& cursor = storage_.cursor;
  // Stops at the last column and never continues on the next line.
  cursor.point.col = std::min<std::uint64_t>(cursor.point.col + n, columns() - 1);
  cursor.input_needs_wrap = false;
}

void GridHandler::move_backward(std::size_t n) {
  grid_trace("Moving backward: {}", n);
  remember_furthest();
  const std::uint64_t history = history_size();
  track_cursor_at(history);
  Cursor& cursor = storage_.cursor;
  // Stops at column 0; a plain subtraction would wrap around.
  cursor.point.col -= std::min<std::uint64_t>(n, cursor.point.col);
  cursor.input_needs_wrap = false;
  track_cursor_at(history);
}

void GridHandler::backspace() {
  grid_trace("Backspace");
  Cursor& cursor = storage_.cursor;
  // Does not go back to the row above, and leaves all state untouched. Elsewhere only the cursor
  // moves: the cell's character is not erased.
  if (cursor.point.col == 0) return;
  remember_furthest();
  const std::uint64_t history = history_size();
  track_cursor_at(history);
  --cursor.point.col;
  cursor.input_needs_wrap = false;
  track_cursor_at(history);
}

// ---- Moving through text ----

bool is_white_space(char32_t c) {
  // Zero-width space (0x200B) is not included, and neither is 0; is_whitespace adds the latter for
  // empty cells.
  switch (c) {
    case U' ': case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return (c >= 9 && c <= 13) || (c >= 0x2000 && c <= 0x200A);
  }
}

std::optional<Point> GridHandler::matching_bracket(Point point) const {
  const Point at = displayed_to_absolute_point(point);
  RowRef ref = row(at.row);
  if (!ref || at.col >= ref->size()) return std::nullopt;
  const char32_t bracket = (*ref)[at.col].c;
  const char32_t partner = bracket_partner(bracket);
  if (partner == 0) return std::nullopt;
  const bool forward = is_opening(bracket);
  GraphemeCursor cursor(*this, at, CursorBoundary::Grid);
  // Counts nested brackets of the same kind; other kinds are ignored. From the first character of
  // "(a(b)c)", the inner pair raises it to 1 and back to 0, so the last one is the match.
  std::uint64_t depth = 0;
  for (;;) {
    if (forward) {
      cursor.move_forward();
    } else {
      cursor.move_backward();
    }
    // The edge of the grid is the only limit, so a bracket without a partner is searched for all
    // the way there.
    if (!cursor.valid()) return std::nullopt;
    const char32_t c = cursor.base_char();
    if (c == bracket) {
      ++depth;
    } else if (c == partner) {
      if (depth == 0) return cursor.point();
      --depth;
    }
  }
}

std::expected<Point, NoCellAt> GridHandler::word_start(Point point) const { return walk_word(*this, point, false); }

std::expected<Point, NoCellAt> GridHandler::word_end(Point point) const { return walk_word(*this, point, true); }

Point GridHandler::point_after_bytes(Point point, std::uint64_t bytes) const {
  GraphemeCursor cursor(*this, point, CursorBoundary::Grid);
  while (bytes > 0 && cursor.valid()) {
    // A count ending inside a character takes in the whole character. For "éa", 2 bytes lead to
    // the "a", and so does 1.
    bytes -= std::min<std::uint64_t>(bytes, utf8_length(cursor.base_char()));
    cursor.move_forward();
  }
  return cursor.point();
}

std::optional<std::pair<Point, Point>> GridHandler::smart_select_range(
    Point point, const kivo_core::semantic_selection::SemanticSelection& selection) const {
  auto start = word_start(point);
  auto end = word_end(point);
  if (!start || !end) return std::nullopt;
  TextOptions plain;
  // The offsets below are counted from the grid's own characters, so the word must hold the text
  // as it is, not a masked form.
  plain.obfuscate_secrets = false;
  const std::string word = text_in_rows(*start, *end, plain);
  // Ordering the two points lets the loop below walk forward whichever comes first.
  const Point from = std::min(point, *start);
  const Point to = std::max(point, *start);
  std::uint64_t offset = 0;
  for (GraphemeCursor cursor(*this, from, CursorBoundary::Grid); cursor.valid() && cursor.point() < to;
       cursor.move_forward()) {
    // Becomes the byte position of the point within the word: for "x=/tmp" with the point on the
    // "t", it is 3.
    offset += utf8_length(cursor.base_char());
  }
  if (!selection.smart_select_enabled()) return std::nullopt;
  auto match = kivo_core::semantic_selection::smart_select_range(word, offset);
  if (!match) return std::nullopt;
  const Point first = point_after_bytes(*start, match->first);
  // The match ends one past its last byte while the returned range is inclusive, so the code below
  // steps back one cell, to the end of the previous row if need be. A match of bytes 2 to 6 in
  // "x=/tmp" covers the cells 2 to 5 after the word's start.
  Point after = point_after_bytes(*start, match->second);
  if (after.col > 0) {
    --after.col;
  } else if (after.row > 0) {
    after = Point{after.row - 1, columns() - 1};
  } else {
    after = Point{0, 0};
  }
  return std::pair{first, after};
}

// Looks at the cell at the point and those after it in the same row. Unwritten cells count as
// blank, and so does a point with no cell left to read, but a row past the grid gives false.
bool GridHandler::is_rest_of_row_blank(Point point) const {
  if (point.row >= total_rows()) return false;
  for (GraphemeCursor cursor(*this, point, CursorBoundary::Row); cursor.valid(); cursor.move_forward()) {
    if (!is_whitespace(cursor.base_char())) return false;
  }
  return true;
}

}  // namespace kivo::terminal::model::grid
