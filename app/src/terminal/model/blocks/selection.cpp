/*
 * Turns the two stored ends of a selection into grid points, widened ranges, text and cells to
 * paint. A query runs through `selection_ranges`, which resolves both ends with `selection_range`,
 * lets the grids at the ends widen them, and gives one continuous range or one entry per rectangle
 * row; bounds, cells and text are all built from that result. Ends travel in two orders, stored
 * (anchor, head) and reading order, and inversion flips how rows map to reading order, so each
 * step has to know which order it holds. Nothing resolved is cached: the list keeps only the
 * stored selection.
 */
#include "terminal/model/blocks/selection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fatal.h"
#include "log.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/selection_grids.h"
#include "terminal/model/grid/selection_range.h"

namespace kivo::terminal::model::blocks::selection {

namespace {

using sum_tree::Bias;
using sum_tree::Pair;
using HeightCursor = sum_tree::Cursor<BlockHeightItem, Pair<Height, BlockHeightSummary>>;

// Blocks lower than this, 2 to the power -52, count as having no height and add no text.
constexpr double kHiddenHeight = 0x1p-52;

// A section offset as a grid row: the small bias keeps 2.9999999 on row 3.
std::uint64_t offset_row(double offset) {
  // An offset of 2.9999999 becomes 3.0000999 and truncates to 3, while 2.9998 still gives 2.
  const double row = std::trunc(offset + 0.0001);
  // Written as a negation so that NaN also ends up on row 0.
  if (!(row > 0)) return 0;
  // Converting a double beyond the integer's range is undefined, so large values are clamped
  // before the cast.
  if (row >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(row);
}

GridPosition at(std::size_t block, BlockGridKind grid, grid::Point point) { return {block, grid, point}; }

// False past the end of the list, over items that are not blocks, and on blocks of zero height, so
// callers can keep stepping until it holds.
bool on_shown_block(const HeightCursor& cursor) {
  const BlockHeightItem* item = cursor.item();
  return item != nullptr && item->as<height_item::Block>() != nullptr && item->height() > 0;
}

// The cursor's position sums up what lies before the current item, so a count there is the index
// of the item itself. Over an item that is not a block, block_index gives the index of the next
// block.
std::uint64_t item_index(const HeightCursor& cursor) { return cursor.position().second.item_count; }
std::size_t block_index(const HeightCursor& cursor) { return cursor.position().second.block_count; }

// The stored ends in reading order; `end_first` tells that the stored end comes first.
struct Ordered {
  SelectionEnd first;
  SelectionEnd second;
  bool end_first = false;
};

// With the anchor on row 5 and the head on row 2, the head comes first in a normal list and second
// in an inverted one. Only rows are compared: ends on the same row stay in stored order even if
// the head is further left, and the grid then reports the reversal.
Ordered order(const BlockListSelection& selection, bool inverted) {
  const double start = selection.start.point.row;
  const double end = selection.end.point.row;
  const bool end_first = inverted ? end > start : end < start;
  return end_first ? Ordered{selection.end, selection.start, true} : Ordered{selection.start, selection.end, false};
}


grid::SelectionAnchor anchor(const ResolvedPoint& p) { return {p.point.inner, p.side}; }

RangeEnd range_end(const BlockList& list, const GridPosition& point) {
  return {to_block_list_point(list, point), point};
}

// The part of the selection inside one grid, widened by that grid's rules for the type.
std::optional<grid::SelectedRange> grid_range(const BlockList& list, const BlockListSelection& selection,
                                              const GridPosition& grid_of, grid::SelectionAnchor start,
                                              grid::SelectionAnchor end,
                                              std::optional<grid::WordSearchAnchor> word_anchor,
                                              const SemanticSelection& words) {
  // Only a word selection carries the word anchor and the link; for other types both stay empty.
  grid::GridSelection part{start, end, selection.selection_type, std::nullopt, std::nullopt};
  if (selection.selection_type == SelectionType::Semantic) {
    part.word_search_anchor = word_anchor;
    if (selection.link_range) {
      const auto& [first, last] = *selection.link_range;
      // The link counts only in the grid that holds both of its ends, so the other grid of a
      // longer selection is widened without it.
      if (first.block_index == grid_of.block_index && first.grid == grid_of.grid &&
          last.block_index == first.block_index && last.grid == first.grid) {
        part.link_range = grid::LinkRange{first.inner, last.inner, true};
      }
    }
  }
  const block::Block& block = list.blocks()[grid_of.block_index];
  return grid_for(block, grid_of.grid).grid().selection_to_displayed_range(part, words);
}

// Walks down from the first point one grid row at a time, crossing into further grids through
// `point_below`, until it meets the row of the last point or cannot go on. The first row is
// recorded before any of these checks.
SelectionRanges rect_ranges(const BlockList& list, const BlockListSelection& selection, const ResolvedPoint& first,
                            const ResolvedPoint& last, bool inverted) {
  // Taken from the stored columns, so the drag direction does not matter: columns 12 and 4 give
  // cells 4 to 12 in every row.
  const std::uint64_t left = std::min(selection.start.point.column, selection.end.point.column);
  const std::uint64_t right = std::max(selection.start.point.column, selection.end.point.column);
  RectRanges rows;
  std::optional<GridPosition> row = first.point;
  while (row) {
    GridPosition from = *row;
    GridPosition to = *row;
    from.inner.col = left;
    to.inner.col = right;
    rows.push_back({range_end(list, from), range_end(list, to)});
    // Block and grid are compared as well as the row, because row numbers start again in each
    // grid.
    const bool reached_end = row->block_index == last.point.block_index && row->grid == last.point.grid &&
                             row->inner.row == last.point.inner.row;
    if (reached_end) break;
    std::optional<PointBelow> below = point_below(list, *row, inverted);
    if (!below || below->at_end) break;
    row = below->point;
  }
  if (rows.empty()) {
    log::get("kivo::terminal::model::blocks::selection")->warn("Failed to create a new rect selection");
    return std::monostate{};
  }
  return rows;
}

// Resolves the ends, then takes one of three ways: a rectangle row by row, a selection inside one
// grid widened in a single call, or one across grids, where only the first and last grid are asked
// and those between are covered whole.
SelectionRanges resolve(const BlockList& list, const BlockListSelection& selection, bool inverted,
                        const SemanticSelection& words) {
  if (selects_nothing(selection)) return std::monostate{};
  const auto resolved = selection_range(list, selection, inverted);
  if (!resolved) return std::monostate{};
  const Ordered ordered = order(selection, inverted);
  // `selection_range` answers in stored order; this puts the points back into reading order for
  // choosing grids.
  const ResolvedPoint& first = ordered.end_first ? resolved->second : resolved->first;
  const ResolvedPoint& second = ordered.end_first ? resolved->first : resolved->second;
  if (selection.selection_type == SelectionType::Rect) return rect_ranges(list, selection, first, second, inverted);

  const bool same_grid =
      first.point.block_index == second.point.block_index && first.point.grid == second.point.grid;
  if (same_grid) {
    // In stored order, so the grid tells whether the head lies before the anchor.
    const auto range = grid_range(list, selection, first.point, anchor(resolved->first), anchor(resolved->second),
                                  grid::WordSearchAnchor::Start, words);
    if (!range) return std::monostate{};
    // The widened range holds only cells, so block and grid are carried over from the resolved
    // point. Either end would do, as both share them here.
    GridPosition from = first.point;
    GridPosition to = first.point;
    from.inner = range->start;
    to.inner = range->end;
    return Range{range->reversed, range_end(list, from), range_end(list, to)};
  }

  // The anchor's grid is asked to search for a word around it.
  using WordAnchor = std::optional<grid::WordSearchAnchor>;
  // The anchor is the stored start. It lies in the first grid unless the head comes first, and the
  // grid holding only the head gets no word anchor.
  const WordAnchor in_first = ordered.end_first ? WordAnchor{} : WordAnchor{grid::WordSearchAnchor::Start};
  const WordAnchor in_second = ordered.end_first ? WordAnchor{grid::WordSearchAnchor::End} : WordAnchor{};
  const block::Block& first_block = list.blocks()[first.point.block_index];
  // The first grid is selected from its point through its last cell, the last grid from its first
  // cell up to its point. The sides, Right at the end and Left at the beginning, take in those
  // outer cells.
  const grid::SelectionAnchor first_grid_end{last_point(grid_for(first_block, first.point.grid)), Side::Right};
  const auto first_part = grid_range(list, selection, first.point, anchor(first), first_grid_end, in_first, words);
  const auto last_part =
      grid_range(list, selection, second.point, {{0, 0}, Side::Left}, anchor(second), in_second, words);
  if (!first_part && !last_part) return std::monostate{};
  // An end in a grid with nothing to select there (a block's empty command grid) keeps its
  // point: the grids between still hold the selection.
  GridPosition from = first.point;
  GridPosition to = second.point;
  if (first_part) from.inner = first_part->start;
  if (last_part) to.inner = last_part->end;
  return Range{ordered.end_first, range_end(list, from), range_end(list, to)};
}

// None for items that are not rich content. An empty `lookup` is caught too, since calling an
// empty std::function throws.
std::optional<std::string> rich_text(const RichItemText& lookup, const BlockHeightItem& item, bool ai_only) {
  const auto* rich = item.as<height_item::RichContent>();
  if (rich == nullptr || !lookup) return std::nullopt;
  return lookup(rich->id, ai_only);
}

// Visits the items from the one at `from` (block-list row) to the one at `to`, inclusive.
template <class Visit>
void for_each_item(const BlockList& list, double from, double to, Visit&& visit) {
  HeightCursor cursor = list.heights().tree().cursor<Pair<Height, BlockHeightSummary>>();
  cursor.seek(Height{from}, Bias::Right);
  while (const BlockHeightItem* item = cursor.item()) {
    // An item whose top is exactly at `to` is still visited; a caller that wants it left out must
    // check the top itself.
    if (cursor.position().first.value > to) break;
    visit(*item, block_index(cursor), cursor.position().first.value);
    cursor.next();
  }
}

// No pieces give an empty string, so an existing selection without text yields empty text, not
// none.
std::string join(const std::vector<std::string>& pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '\n';
    out += pieces[i];
  }
  return out;
}

block::BlockGridPoint text_point(const GridPosition& p) {
  // The prompt grid's cells are the command grid's leading rows under the shell's own prompt.
  const BlockGridKind kind = p.grid == BlockGridKind::Prompt ? BlockGridKind::PromptAndCommand : p.grid;
  return {kind, p.inner};
}

// With a selection from block 3 to block 5, block 3 gives its text from the start point to the end
// of its output, block 4 everything from the first command cell to the last output cell, and block
// 5 everything up to the end point.
std::string block_text(const block::Block& block, std::size_t index, const GridPosition& start,
                       const GridPosition& end) {
  const block::BlockGridPoint from =
      start.block_index == index ? text_point(start) : block::BlockGridPoint{BlockGridKind::PromptAndCommand, {0, 0}};
  const block::BlockGridPoint to = end.block_index == index
                                       ? text_point(end)
                                       : block::BlockGridPoint{BlockGridKind::Output, last_point(block.output_grid())};
  return block.text_between(from, to, false, 0);
}

// A range that begins on the second half of a wide character moves one column left. With the
// character in columns 4 and 5, a first column of 5 becomes 4. Column 0 stays, as the unsigned
// column would wrap around.
std::uint64_t widen_first(const block::Block& block, const GridPosition& p) {
  if (!has_grid(block, p.grid)) return p.inner.col;
  const grid::GridHandler& g = grid_for(block, p.grid).grid();
  // Cell types are looked up by absolute position, while selection points are displayed ones, so
  // the point is converted first.
  const grid::Point cell = g.displayed_to_absolute_point(p.inner);
  const auto type = g.cell_type(cell.row, cell.col);
  return type == grid::CellType::WideSpacer && p.inner.col > 0 ? p.inner.col - 1 : p.inner.col;
}

// The counterpart for the last cell: ending on the first half in column 4 gives 5, but never more
// than the grid's last column.
std::uint64_t widen_last(const block::Block& block, const GridPosition& p) {
  if (!has_grid(block, p.grid)) return p.inner.col;
  const grid::GridHandler& g = grid_for(block, p.grid).grid();
  const grid::Point cell = g.displayed_to_absolute_point(p.inner);
  const auto type = g.cell_type(cell.row, cell.col);
  return type == grid::CellType::Wide ? std::min(p.inner.col + 1, g.columns() - 1) : p.inner.col;
}

// Rows come from the list coordinates and columns from the grid cells, widened on both sides. Both
// block indices are checked before use, and one out of range is fatal.
CellRange cell_range(const BlockList& list, const RangeEnd& first, const RangeEnd& last) {
  const auto& blocks = list.blocks();
  if (first.point.block_index >= blocks.size() || last.point.block_index >= blocks.size()) {
    kivo::fatal("Block index should be valid.");
  }
  return CellRange{first.list_point.row, widen_first(blocks[first.point.block_index], first.point),
                   last.list_point.row, widen_last(blocks[last.point.block_index], last.point)};
}

}  // namespace

// Word and line selections are never empty by this test, since a plain click already selects
// something there. Two ends on different rows are never empty either.
bool selects_nothing(const BlockListSelection& selection) {
  if (selection.selection_type != SelectionType::Simple && selection.selection_type != SelectionType::Rect) return false;
  const SelectionEnd& a = selection.start;
  const SelectionEnd& b = selection.end;
  if (a.point.row != b.point.row) return false;
  // The same side of one cell encloses nothing, while opposite sides enclose that cell.
  if (a.point.column == b.point.column) return a.side == b.side;
  const auto& [earlier, later] = a.point.column < b.point.column ? std::pair{a, b} : std::pair{b, a};
  // The right side of column 4 and the left side of column 5 are the same boundary, so nothing
  // lies between them.
  return later.point.column == earlier.point.column + 1 && earlier.side == Side::Right && later.side == Side::Left;
}

// The list answers with the column first, while the point holds the row first, hence the swap.
BlockListPoint to_block_list_point(const BlockList& list, const GridPosition& point) {
  const auto [column, row] = list.item_top_offset(point);
  return {row, column};
}

// Replaces the current selection with one whose two ends are the same, then reports the change.
// Without a highlighted link, or with the point off it, the link range stays empty.
void start_selection(BlockList& list, double row, std::uint64_t column, SelectionType type, Side side) {
  std::optional<std::pair<GridPosition, GridPosition>> link;
  if (const auto& highlighted = list.highlighted_link()) {
    const GridPosition first = at(highlighted->block_index, highlighted->grid, highlighted->first);
    const GridPosition last = at(highlighted->block_index, highlighted->grid, highlighted->last);
    const BlockListPoint top = to_block_list_point(list, first);
    const BlockListPoint bottom = to_block_list_point(list, last);
    // A line of the list covers [row, row + 1).
    const bool on_first_line = row >= top.row && row < top.row + 1;
    const bool on_last_line = row >= bottom.row && row < bottom.row + 1;
    // Columns matter only on the link's first and last line. For a link from row 10, column 60 to
    // row 11, column 8, a press at row 10.4, column 50 lies before it, and one at row 11.2, column
    // 5 lies inside.
    const bool within_rows = row >= top.row && row < bottom.row + 1;
    const bool before = on_first_line && column < top.column;
    const bool after = on_last_line && column > bottom.column;
    if (within_rows && !before && !after) link = std::pair{first, last};
  }
  const SelectionEnd end{{row, column}, side};
  list.selection() = BlockListSelection{link, end, end, type};
  list.send_selection_changed();
}

// Finds the item at the row, then asks the block which of its sections lies at that height.
// Padding and banners hold no cells, so they map to the nearest end of a neighbouring grid; none
// comes back only when no block is there.
std::optional<GridPosition> point_at_row(const BlockList& list, double row, std::uint64_t column) {
  HeightCursor cursor = list.heights().tree().cursor<Pair<Height, BlockHeightSummary>>();
  cursor.seek(Height{row}, Bias::Right);
  const BlockHeightItem* item = cursor.item();
  if (item == nullptr || item->as<height_item::Block>() == nullptr) return std::nullopt;
  const std::size_t index = block_index(cursor);
  if (index >= list.blocks().size()) return std::nullopt;
  const block::Block& block = list.blocks()[index];
  const auto command_end = [&] { return at(index, BlockGridKind::PromptAndCommand, last_point(block.command_grid())); };
  // Keeps the column asked for, unlike `command_end`, which goes to the last point of its grid.
  const auto output_end = [&] {
    return at(index, BlockGridKind::Output, {last_line(block.output_grid()), column});
  };
  using Kind = block::BlockSection::Kind;
  // Sections are measured from the block's own top, so the rows above the block are subtracted
  // first.
  const block::BlockSection section = block.section_at_y(row - cursor.position().first.value);
  switch (section.kind) {
    case Kind::BlockBanner:
    case Kind::PaddingTop:
      return at(index, block.header().honor_ps1() ? BlockGridKind::Prompt : BlockGridKind::PromptAndCommand, {0, 0});
    case Kind::CommandPaddingTop: return at(index, BlockGridKind::PromptAndCommand, {0, 0});
    case Kind::PromptAndCommandGrid:
      return at(index, BlockGridKind::PromptAndCommand, {offset_row(section.offset), column});
    case Kind::PaddingMiddle: return command_end();
    case Kind::OutputGrid: return at(index, BlockGridKind::Output, {offset_row(section.offset), column});
    case Kind::PaddingBottom:
      // Without output lines there is no output row to land on, so the end of the command stands
      // in.
      if (content_lines(block.output_grid()) == 0) return command_end();
      return output_end();
    case Kind::EndOfBlock:
    case Kind::NotContained: return output_end();
  }
  return std::nullopt;
}

// Seeks both ends in reading order, moves each one off items that cannot be selected, turns them
// into grid points, and returns them in stored order.
std::optional<std::pair<ResolvedPoint, ResolvedPoint>> selection_range(const BlockList& list,
                                                                       const BlockListSelection& selection,
                                                                       bool inverted) {
  const Ordered ordered = order(selection, inverted);
  const HeightTree& tree = list.heights().tree();
  HeightCursor start = tree.cursor<Pair<Height, BlockHeightSummary>>();
  HeightCursor end = tree.cursor<Pair<Height, BlockHeightSummary>>();
  start.seek(Height{ordered.first.point.row}, Bias::Right);
  end.seek(Height{ordered.second.point.row}, Bias::Right);

  // Each end walks toward the other over gaps, rich items and hidden blocks.
  const auto step_start = [&] { inverted ? start.prev() : start.next(); };
  const auto step_end = [&] { inverted ? end.next() : end.prev(); };
  // Keeps the ends from crossing. If only gaps lie between them, the start walks until it reaches
  // the end, the second loop has nothing to do, and the check below gives none.
  const auto apart = [&] { return inverted ? item_index(start) > item_index(end) : item_index(start) < item_index(end); };
  bool start_moved = false;
  bool end_moved = false;
  while (!on_shown_block(start) && apart()) {
    step_start();
    start_moved = true;
  }
  while (!on_shown_block(end) && apart()) {
    step_end();
    end_moved = true;
  }
  if (!on_shown_block(start) || !on_shown_block(end)) return std::nullopt;

  const bool rect = selection.selection_type == SelectionType::Rect;
  std::optional<ResolvedPoint> first;
  // An end that moved no longer matches its stored row, so it takes the first cell of the block it
  // reached, with side Left to include that cell. An end that stayed is looked up by its row.
  if (start_moved) {
    first = ResolvedPoint{at(block_index(start), BlockGridKind::PromptAndCommand, {0, 0}), Side::Left};
    if (rect) first->side = ordered.first.side;
  } else if (auto p = point_at_row(list, ordered.first.point.row, ordered.first.point.column)) {
    first = ResolvedPoint{*p, ordered.first.side};
  }
  std::optional<ResolvedPoint> second;
  // The mirror case: an end that moved takes the last output cell, with side Right to include it.
  if (end_moved) {
    const std::size_t index = block_index(end);
    if (index >= list.blocks().size()) return std::nullopt;
    second = ResolvedPoint{at(index, BlockGridKind::Output, last_point(list.blocks()[index].output_grid())), Side::Right};
    if (rect) second->side = ordered.second.side;
  } else if (auto p = point_at_row(list, ordered.second.point.row, ordered.second.point.column)) {
    second = ResolvedPoint{*p, ordered.second.side};
  }
  if (!first || !second) return std::nullopt;
  // A rectangle keeps its stored columns wherever its ends landed; otherwise an end in padding or
  // on a neighbouring block would change its width.
  if (rect) {
    first->point.inner.col = ordered.first.point.column;
    second->point.inner.col = ordered.second.point.column;
  }
  if (ordered.end_first) return std::pair{*second, *first};
  return std::pair{*first, *second};
}

SelectionRanges selection_ranges(const BlockList& list, bool inverted, const SemanticSelection& words) {
  const auto& selection = list.selection();
  if (!selection) return std::monostate{};
  return resolve(list, *selection, inverted, words);
}

// For a continuous range, `reversed` tells that the head comes before the anchor; a rectangle
// always reports false. Taking the front and back rows relies on `rect_ranges` never handing out
// an empty list.
std::optional<SelectionBounds> selection_bounds(const BlockList& list, bool inverted, const SemanticSelection& words) {
  const SelectionRanges ranges = selection_ranges(list, inverted, words);
  if (const auto* range = std::get_if<Range>(&ranges)) {
    return SelectionBounds{range->start.point, range->end.point, range->reversed};
  }
  if (const auto* rect = std::get_if<RectRanges>(&ranges)) {
    return SelectionBounds{rect->front().first.point, rect->back().last.point, false};
  }
  return std::nullopt;
}

// A continuous range becomes a single entry, a rectangle one entry per row.
std::optional<std::vector<CellRange>> selected_cell_ranges(const BlockList& list, bool inverted,
                                                           const SemanticSelection& words) {
  const SelectionRanges ranges = selection_ranges(list, inverted, words);
  if (const auto* range = std::get_if<Range>(&ranges)) {
    return std::vector<CellRange>{cell_range(list, range->start, range->end)};
  }
  if (const auto* rect = std::get_if<RectRanges>(&ranges)) {
    std::vector<CellRange> cells;
    cells.reserve(rect->size());
    for (const RectRow& row : *rect) cells.push_back(cell_range(list, row.first, row.last));
    return cells;
  }
  return std::nullopt;
}

// None only without a selection. Otherwise the items between the stored rows are visited and their
// pieces joined by newlines, and how blocks contribute depends on the kind of range.
std::optional<std::string> selected_text(const BlockList& list, bool inverted, const SemanticSelection& words,
                                         const RichItemText& rich) {
  const SelectionRanges ranges = selection_ranges(list, inverted, words);
  const auto& selection = list.selection();
  if (!selection) {
    if (!std::holds_alternative<std::monostate>(ranges)) kivo::fatal("Selection should exist if it can be expanded");
    return std::nullopt;
  }
  // Rich items are picked by the stored rows, not the resolved ones, because resolving moves the
  // ends off such items and would lose their text.
  const double top = std::min(selection->start.point.row, selection->end.point.row);
  const double bottom = std::max(selection->start.point.row, selection->end.point.row);
  std::vector<std::string> pieces;

  // No grid range can still mean a selection lying wholly within rich items, so these are asked
  // for their text.
  if (std::holds_alternative<std::monostate>(ranges)) {
    for_each_item(list, top, bottom, [&](const BlockHeightItem& item, std::size_t, double) {
      if (auto text = rich_text(rich, item, false)) pieces.push_back(std::move(*text));
    });
    return join(pieces);
  }

  if (const auto* range = std::get_if<Range>(&ranges)) {
    for_each_item(list, top, bottom, [&](const BlockHeightItem& item, std::size_t index, double) {
      if (item.as<height_item::Block>() != nullptr) {
        if (item.height() < kHiddenHeight || index >= list.blocks().size()) return;
        pieces.push_back(block_text(list.blocks()[index], index, range->start.point, range->end.point));
      } else if (auto text = rich_text(rich, item, false)) {
        pieces.push_back(std::move(*text));
      }
    });
    // Items are visited from the top down, which in an inverted list is the reverse of reading
    // order.
    if (inverted) std::reverse(pieces.begin(), pieces.end());
    return join(pieces);
  }

  // A rectangle: per row its cells, with the AI blocks passed on the way in between.
  const auto& rows = std::get<RectRanges>(ranges);
  // The list row up to which AI texts have been gathered.
  double passed = top;
  const auto ai_texts_until = [&](double until, bool inclusive) {
    for_each_item(list, passed, until, [&](const BlockHeightItem& item, std::size_t, double item_top) {
      // Takes tops from `passed` up to but not including `until`, so neighbouring calls do not
      // take an item twice. For rectangle rows at 10, 11 and 15 and an AI block at 12, its text
      // goes in just before row 15.
      if (item_top < passed || (!inclusive && item_top >= until)) return;
      if (auto text = rich_text(rich, item, true)) pieces.push_back(std::move(*text));
    });
  };
  for (const RectRow& row : rows) {
    ai_texts_until(row.first.list_point.row, false);
    passed = std::max(passed, row.first.list_point.row);
    const std::size_t index = row.first.point.block_index;
    if (index >= list.blocks().size()) kivo::fatal("Block index should be valid.");
    pieces.push_back(list.blocks()[index].text_between(text_point(row.first.point), text_point(row.last.point), false, 0));
  }
  // The rest below the last row, this time including an item that starts exactly at the bottom.
  ai_texts_until(bottom, true);
  return join(pieces);
}

// Within a grid this is the next row. From the last line it goes to the next grid the list offers,
// and with no such grid it stays on the row, moves to its last column (79 in a grid of 80) and
// sets `at_end`.
std::optional<PointBelow> point_below(const BlockList& list, const GridPosition& point, bool inverted) {
  if (point.block_index >= list.blocks().size()) return std::nullopt;
  const block::Block& block = list.blocks()[point.block_index];
  const block::BlockGrid& grid = grid_for(block, point.grid);
  if (point.inner.row == last_line(grid)) {
    if (auto next = list.next_grid_start(point.block_index, point.grid, point.inner.col, inverted)) {
      return PointBelow{*next, false};
    }
    GridPosition same = point;
    same.inner.col = grid.grid().columns() - 1;
    return PointBelow{same, true};
  }
  // A point outside the grid, or with no row beneath it, gives none, which also ends the walk in
  // `rect_ranges`.
  if (point.inner.row >= total_rows(grid) || point.inner.col >= grid.grid().columns() ||
      point.inner.row + 1 >= total_rows(grid)) {
    return std::nullopt;
  }
  GridPosition below = point;
  ++below.inner.row;
  return PointBelow{below, false};
}

}  // namespace kivo::terminal::model::blocks::selection
