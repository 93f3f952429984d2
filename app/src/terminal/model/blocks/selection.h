// The block list's text selection: kept in block-list coordinates (a row in lines from the top
// of the list, as the height index counts them, and a column), so it survives blocks growing,
// being inserted or changing height; resolved to points in the grids of blocks only when used.
//
// Word, line and cell rules are the grid's: each resolved end is handed to the grid that holds
// it, which widens it for the selection type. What is here decides which grids a selection
// covers, the text it yields and the cell ranges the view paints.
//
// Every operation takes the list's inverted flag (newest block first while the input is pinned
// to the top), those that widen words the word settings, and runs under the terminal model's
// lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "semantic_selection/semantic_selection.h"
#include "terminal/model/block/block.h"
#include "terminal/model/blocks/location.h"
#include "terminal/model/grid/selection_range.h"
#include "terminal/size_info.h"

namespace kivo::terminal::model::blocks {
class BlockList;
}

namespace kivo::terminal::model::blocks::selection {

using block::BlockGridKind;
using grid::SelectionType;
using kivo::terminal::Side;
using kivo_core::semantic_selection::SemanticSelection;

// A displayed point in one grid of one block.
using GridPosition = WithinBlock<grid::Point>;

struct BlockListPoint {
  double row = 0;
  std::uint64_t column = 0;
  bool operator==(const BlockListPoint&) const = default;
};

struct SelectionEnd {
  BlockListPoint point;
  Side side = Side::Left;
  bool operator==(const SelectionEnd&) const = default;
};

struct BlockListSelection {
  // The link or path under the pointer when the selection began inside it (one block, one grid).
  std::optional<std::pair<GridPosition, GridPosition>> link_range;
  // The anchor; keyboard extension moves it only for a whole line selected on one row.
  SelectionEnd start;
  // The head, following the pointer or the keyboard.
  SelectionEnd end;
  SelectionType selection_type = SelectionType::Simple;
};

// The link the view's hover detection found, kept by the block list.
struct HighlightedLink {
  std::size_t block_index = 0;
  BlockGridKind grid = BlockGridKind::Output;
  grid::Point first;
  grid::Point last;
};

struct ResolvedPoint {
  GridPosition point;
  Side side = Side::Left;
};

// One end of a resolved range, in both coordinate systems.
struct RangeEnd {
  BlockListPoint list_point;
  GridPosition point;
};

struct Range {
  // `end` lies before `start`.
  bool reversed = false;
  RangeEnd start;
  RangeEnd end;
};

// One row of a rectangle, first and last cell.
struct RectRow {
  RangeEnd first;
  RangeEnd last;
};
using RectRanges = std::vector<RectRow>;

using SelectionRanges = std::variant<std::monostate, Range, RectRanges>;

// Inclusive, rows in block-list lines.
struct CellRange {
  double first_row = 0;
  std::uint64_t first_column = 0;
  double last_row = 0;
  std::uint64_t last_column = 0;
  bool operator==(const CellRange&) const = default;
};

struct SelectionBounds {
  GridPosition first;
  GridPosition last;
  bool reversed = false;
};

struct PointBelow {
  GridPosition point;
  // The walk reached the last cell of the list.
  bool at_end = false;
};

// The selected text of a rich item's view (an AI block, a kivoify success block), looked up by
// its view id; `ai_only` asks for AI block views alone. Empty: the item has no such view.
using RichItemText = std::function<std::optional<std::string>(std::uint64_t view_id, bool ai_only)>;

// --- pointer selection -------------------------------------------------------------------------
// Both ends at the given point; the highlighted link is taken along when the point lies on it.
void start_selection(BlockList& list, double row, std::uint64_t column, SelectionType type, Side side);

// --- resolving -------------------------------------------------------------------------------
// A cell selection whose ends meet between two cells (a click): it covers no text.
bool selects_nothing(const BlockListSelection& selection);
// The grid point at a block-list row; none over items that are not blocks.
std::optional<GridPosition> point_at_row(const BlockList& list, double row, std::uint64_t column);
// The two stored ends as grid points (in stored order); ends over gaps and rich items move to
// the nearest block.
std::optional<std::pair<ResolvedPoint, ResolvedPoint>> selection_range(const BlockList& list,
                                                                       const BlockListSelection& selection,
                                                                       bool inverted);
SelectionRanges selection_ranges(const BlockList& list, bool inverted, const SemanticSelection& words);
std::optional<SelectionBounds> selection_bounds(const BlockList& list, bool inverted, const SemanticSelection& words);
// Widened over whole wide characters.
std::optional<std::vector<CellRange>> selected_cell_ranges(const BlockList& list, bool inverted,
                                                           const SemanticSelection& words);
std::optional<std::string> selected_text(const BlockList& list, bool inverted, const SemanticSelection& words,
                                         const RichItemText& rich_text);
// One row down, continuing in the next shown grid at the same column.
std::optional<PointBelow> point_below(const BlockList& list, const GridPosition& point, bool inverted);
BlockListPoint to_block_list_point(const BlockList& list, const GridPosition& point);

// --- keyboard extension ----------------------------------------------------------------------
// A word, line or rectangle selection becomes a cell selection over exactly what it covers.
void snap_selection(BlockList& list, bool inverted, const SemanticSelection& words);
// Move the head one cell or row; the new head (row in the middle of its line), or none when the
// selection was dropped or nothing moved.
std::optional<BlockListPoint> extend_selection_left(BlockList& list, bool inverted, const SemanticSelection& words);
std::optional<BlockListPoint> extend_selection_right(BlockList& list, bool inverted, const SemanticSelection& words);
std::optional<BlockListPoint> extend_selection_up(BlockList& list, bool inverted, const SemanticSelection& words);
std::optional<BlockListPoint> extend_selection_down(BlockList& list, bool inverted, const SemanticSelection& words);

}  // namespace kivo::terminal::model::blocks::selection
