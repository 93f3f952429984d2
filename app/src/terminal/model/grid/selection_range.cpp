/*
 * Works out which displayed points a selection covers, or that it covers nothing. The two anchors
 * are first put in grid order, then the selection type decides how the ends move: cell selections
 * trim by the side each anchor sits on, word selections step outwards within the logical line, and
 * line selections follow row wraps. Word and line edges are looked for in absolute points and
 * converted back to displayed ones.
 */
#include "terminal/model/grid/selection_range.h"

#include <algorithm>
#include <utility>

#include "terminal/model/grid/grapheme_cursor.h"
#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid {

namespace {

using kivo_core::semantic_selection::SemanticSelection;

bool is_ascii_punctuation(char32_t c) {
  return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') || (c >= U'{' && c <= U'~');
}

// Configured characters are tested before punctuation, so a '-' listed there joins words. '_' lies
// in the punctuation ranges and needs its own test. Character 0 is refused first, whatever the
// settings hold.
bool is_word_char(char32_t c, const SemanticSelection& settings) {
  if (c == 0) return false;
  if (settings.word_chars().contains(c)) return true;
  if (c == U'_') return true;
  return !is_white_space(c) && !is_ascii_punctuation(c);
}

// The last word cell reached from `from` stepping one way within its logical line.
Point word_edge(const GridHandler& grid, Point from, bool forward, const SemanticSelection& settings) {
  GraphemeCursor cursor(grid, from, CursorBoundary::LogicalLine);
  if (!cursor.valid() || !is_word_char(cursor.base_char(), settings)) return from;
  Point reached = cursor.point();
  for (;;) {
    if (forward) {
      cursor.move_forward();
    } else {
      cursor.move_backward();
    }
    // `reached` trails the cursor by one step, so leaving the logical line or meeting a non-word
    // character gives back the last word cell.
    if (!cursor.valid() || !is_word_char(cursor.base_char(), settings)) return reached;
    reached = cursor.point();
  }
}

// True when no cell lies between the anchors: the same side of one cell, or the shared edge of two
// neighbours, such as right of column 4 and left of column 5.
bool selects_nothing(const SelectionAnchor& a, const SelectionAnchor& b) {
  if (a.point.row != b.point.row) return false;
  if (a.point.col == b.point.col) return a.side == b.side;
  const auto& [earlier, later] = a.point.col < b.point.col ? std::pair{a, b} : std::pair{b, a};
  return later.point.col == earlier.point.col + 1 && earlier.side == Side::Right && later.side == Side::Left;
}

bool inside(Point p, const LinkRange& link) {
  return p >= link.start && (link.end_inclusive ? p <= link.end : p < link.end);
}

// Only ever grows the range, so the word edges already found survive a shorter link or token.
SelectedRange covering(SelectedRange range, Point start, Point end) {
  range.start = std::min(range.start, start);
  range.end = std::max(range.end, end);
  return range;
}

}  // namespace

std::optional<SelectedRange> GridHandler::selection_to_displayed_range(const GridSelection& selection,
                                                                       const SemanticSelection& settings) const {
  const bool cells = selection.type == SelectionType::Simple || selection.type == SelectionType::Rect;
  // Word and line selections skip this test: two equal anchors still select a word or a row.
  if (cells && selects_nothing(selection.start, selection.end)) return std::nullopt;

  const bool reversed = selection.end.point < selection.start.point ||
                        (selection.end.point == selection.start.point && selection.end.side == Side::Left);
  SelectionAnchor first = reversed ? selection.end : selection.start;
  SelectionAnchor last = reversed ? selection.start : selection.end;
  const std::uint64_t total = total_rows();
  if (first.point.row >= total) return std::nullopt;
  const std::uint64_t cols = columns();

  switch (selection.type) {
    case SelectionType::Simple:
    case SelectionType::Rect: {
      const bool same = first.point == last.point;
      // Right of column 2 to left of column 6 covers columns 3 to 5. The end moves first, and the
      // start is compared with the moved end so that it can't step past it.
      if (last.side == Side::Left && !same) last.point = last.point.sub_one(cols);
      if (first.side == Side::Right && !(last.point == first.point)) first.point = first.point.add_one(cols);
      return SelectedRange{first.point, last.point, reversed};
    }
    case SelectionType::Semantic: {
      Point from = displayed_to_absolute_point(first.point);
      from.row = std::min(from.row, total - 1);
      const Point to = displayed_to_absolute_point(last.point);
      SelectedRange range{displayed_point(word_edge(*this, from, false, settings)),
                          displayed_point(word_edge(*this, to, true, settings)), reversed};
      if (settings.smart_select_enabled() && selection.link_range) {
        const LinkRange& link = *selection.link_range;
        if (inside(first.point, link) || inside(last.point, link)) {
          Point link_end = link.end;
          if (!link.end_inclusive) link_end = link_end.sub_one(cols);
          range = covering(range, link.start, link_end);
        }
      } else if (selection.word_search_anchor) {
        // Reads the selection's own start and end, not the ordered pair, so dragging backwards
        // doesn't change which anchor is searched around.
        const Point around =
            *selection.word_search_anchor == WordSearchAnchor::Start ? selection.start.point : selection.end.point;
        if (auto token = smart_select_range(around, settings)) range = covering(range, token->first, token->second);
      }
      return range;
    }
    case SelectionType::Lines: {
      // A row that wraps continues on the next one: if rows 3 and 4 wrap, selecting row 4 alone
      // gives rows 3 to 5.
      std::uint64_t start = displayed_to_absolute_point(first.point).row;
      std::uint64_t end = displayed_to_absolute_point(last.point).row;
      while (start > 0 && row_wraps(start - 1)) --start;
      while (end + 1 < total && row_wraps(end)) ++end;
      return SelectedRange{displayed_point({start, 0}), displayed_point({end, cols - 1}), reversed};
    }
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::model::grid
