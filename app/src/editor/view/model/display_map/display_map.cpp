/*
 * Converts between buffer positions and display points in two stages: the fold map turns a buffer
 * point into a fold point, then tab expansion turns the fold column into a display column, and the
 * way back runs the stages in reverse. Conversions reach the folds through fold_map, which first
 * calls sync to replay the buffer changes newer than synced_. The fold map and synced_ therefore
 * have to move together. Folding, unfolding, resetting and changing the tab size raise version_,
 * while syncing leaves it alone.
 */
#include "editor/view/model/display_map/display_map.h"

#include <vector>

#include "core/app_context.h"

namespace kivo::editor::display_map {

using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;

// Keeps tab_size_ at 1 or more, which tab_width relies on when it takes the remainder by it.
Result<std::uint64_t> DisplayMap::checked_tab_size(std::uint64_t tab_size) {
  if (tab_size == 0) return std::unexpected("tab size must be at least 1");
  return tab_size;
}

DisplayMap::DisplayMap(ModelHandle<Buffer> buffer, const Buffer& text, std::uint64_t tab_size)
    : buffer_(std::move(buffer)), tab_size_(tab_size), fold_map_(text), synced_(text.version()) {}

DisplayMap DisplayMap::create(ModelHandle<Buffer> buffer, std::uint64_t tab_size, bool subscribe,
                              ModelContext<DisplayMap>& cx) {
  const Buffer& text = cx.app.read_model(buffer);
  // A refused size becomes 4 here instead of an error, as the return type has no room for one.
  DisplayMap map(buffer, text, checked_tab_size(tab_size).value_or(4));
  if (subscribe) {
    // The callback gets the map as an argument and captures nothing: the local map is returned by
    // value, so no reference to it may be kept.
    cx.template subscribe<buffer::BufferEvent>(
        buffer, [](DisplayMap& map, const buffer::BufferEvent& event, ModelContext<DisplayMap>& cx) {
          if (std::holds_alternative<buffer::Edited>(event)) map.sync(cx.app.read_model(map.buffer_));
        });
  }
  return map;
}

Result<void> DisplayMap::reset(std::uint64_t tab_size, ModelContext<DisplayMap>& cx) {
  // Checked before anything changes, so a refused size leaves the folds and the version as they
  // were.
  auto checked = checked_tab_size(tab_size);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const Buffer& text = cx.app.read_model(buffer_);
  fold_map_ = FoldMap(text);
  // Moves together with the new fold map; left behind, it would make the next sync replay edits
  // that the fresh text already holds.
  synced_ = text.version();
  tab_size_ = *checked;
  ++version_;
  return {};
}

// No piece is rebuilt, since fold columns are counted before tabs expand.
Result<void> DisplayMap::set_tab_size(std::uint64_t tab_size) {
  auto checked = checked_tab_size(tab_size);
  if (!checked) return std::unexpected(std::move(checked.error()));
  tab_size_ = *checked;
  ++version_;
  return {};
}

void DisplayMap::sync(const Buffer& buffer) const {
  if (buffer.version() == synced_) return;
  std::vector<BufferEdit> edits;
  // Has to run before synced_ moves on, because synced_ still names the version that the pieces
  // match.
  for (const buffer::TextChange& change : buffer.changes_since(synced_)) {
    edits.push_back(BufferEdit{change.old_range, change.new_range});
  }
  synced_ = buffer.version();
  // The fallback map starts with an empty fold list, so the folds are lost in this case.
  if (auto rebuilt = fold_map_.apply_edits(buffer, edits); !rebuilt) {
    // Anchors of this buffer always compare; start over rather than show a stale text.
    fold_map_ = FoldMap(buffer);
  }
}

// The reference is to the member itself, so a later read with a newer buffer changes what it
// shows.
const FoldMap& DisplayMap::fold_map(const Buffer& buffer) const {
  sync(buffer);
  return fold_map_;
}

Result<void> DisplayMap::fold(std::span<const PointRange> ranges, ModelContext<DisplayMap>& cx) {
  const Buffer& buffer = cx.app.read_model(buffer_);
  // The ranges are resolved against the present buffer, so the pieces have to match that text
  // before the fold map cuts them.
  sync(buffer);
  auto folded = fold_map_.fold(buffer, ranges);
  // A failure returns before the version rises and before the event is emitted.
  if (!folded) return folded;
  ++version_;
  cx.emit(DisplayMapEvent::Folded);
  return {};
}

Result<void> DisplayMap::unfold(std::span<const PointRange> ranges, ModelContext<DisplayMap>& cx) {
  const Buffer& buffer = cx.app.read_model(buffer_);
  sync(buffer);
  auto unfolded = fold_map_.unfold(buffer, ranges);
  if (!unfolded) return unfolded;
  ++version_;
  cx.emit(DisplayMapEvent::Unfolded);
  return {};
}

// Walks the row because a tab's width depends on the column where it starts. For the row "a", tab,
// "b" with tab size 4, column 2 adds 1 for the letter and 3 for the tab, giving 4. A column past
// the row's end counts as the row's end.
std::uint32_t DisplayMap::expand_tabs(std::u32string_view row, std::uint32_t column) const {
  std::uint64_t expanded = 0;
  for (std::size_t i = 0; i < column && i < row.size(); ++i) {
    expanded += row[i] == U'\t' ? tab_width(expanded) : 1;
  }
  return static_cast<std::uint32_t>(expanded);
}

// Undoes expand_tabs. For the row "a", tab, "b" with tab size 4, display column 2 lies inside the
// tab, which spans 1 to 4: Left gives fold column 1 with 2 columns left over, Right gives fold
// column 2. Display column 4 is the tab's end and gives 2 under either bias.
std::pair<std::uint32_t, std::uint32_t> DisplayMap::collapse_tabs(std::u32string_view row, std::uint32_t column,
                                                                  Bias bias) const {
  std::uint64_t expanded = 0;
  std::uint32_t collapsed = 0;
  for (char32_t c : row) {
    if (expanded >= column) break;
    if (c == U'\t') {
      expanded += tab_width(expanded);
      if (column < expanded) {
        if (bias == Bias::Left) return {collapsed, static_cast<std::uint32_t>(expanded - column)};
        return {collapsed + 1, 0};
      }
    } else {
      expanded += 1;
    }
    ++collapsed;
  }
  return {collapsed, 0};
}

DisplayPoint DisplayMap::to_display_point(const Buffer& buffer, Point point, Bias bias) const {
  const FoldMap& folds = fold_map(buffer);
  const DisplayPoint fold_point = folds.to_fold_point(point, bias);
  // Without folds a row's fold columns are its buffer columns: the columns before the point
  // are read in place, and with no tab among them the column stands (painting many carets
  // then builds no row text).
  if (folds.folds().empty()) {
    auto chars = buffer.chars_at(buffer.offset_for_point(Point{fold_point.row, 0}).value_or(0));
    bool tab = false;
    for (std::uint32_t i = 0; i < fold_point.column && !tab; ++i) {
      const auto c = chars.next_char();
      if (!c) break;
      tab = *c == U'\t';
    }
    if (!tab) return fold_point;
  }
  const std::u32string row = folds.row_chars(buffer, fold_point.row);
  return DisplayPoint{fold_point.row, expand_tabs(row, fold_point.column)};
}

Point DisplayMap::to_buffer_point(const Buffer& buffer, DisplayPoint point, Bias bias) const {
  const FoldMap& folds = fold_map(buffer);
  // Past the last row is the end of the text; a column past a row's end is the row's end.
  if (point.row > folds.max_point().row) return folds.to_buffer_point(folds.max_point());
  const std::u32string row = folds.row_chars(buffer, point.row);
  // Tabs collapse before the fold map is asked, because it counts a tab as one column.
  const auto [column, inside_tab] = collapse_tabs(row, point.column, bias);
  (void)inside_tab;
  return folds.to_buffer_point(DisplayPoint{point.row, column});
}

Result<std::uint64_t> DisplayMap::to_buffer_offset(const Buffer& buffer, DisplayPoint point, Bias bias) const {
  return buffer.offset_for_point(to_buffer_point(buffer, point, bias));
}

Result<DisplayPoint> DisplayMap::offset_to_display_point(const Buffer& buffer, std::uint64_t offset) const {
  auto point = buffer.point_for_offset(offset);
  if (!point) return std::unexpected(std::move(point.error()));
  // When the fold row starts with the buffer row and keeps the point's column, nothing before
  // the point is folded away; with no tab before it either, the column stands. The characters
  // are read back from the offset in hand instead of building the row.
  const FoldMap& folds = fold_map(buffer);
  const DisplayPoint fold_point = folds.to_fold_point(*point, Bias::Left);
  // Equal columns alone prove nothing. With a fold from (0, 4) to (1, 5), the point (1, 8) has
  // fold column 4 + 1 + 3 = 8, yet its fold row starts at (0, 0).
  if (fold_point.column == point->column && folds.to_buffer_point(DisplayPoint{fold_point.row, 0}) == Point{point->row, 0}) {
    // Forwards from the row's start: the same characters, read without decoding backwards.
    auto chars = buffer.chars_at(offset - point->column);
    bool tab = false;
    for (std::uint32_t i = 0; i < point->column && !tab; ++i) {
      const auto c = chars.next_char();
      if (!c) break;
      tab = *c == U'\t';
    }
    if (!tab) return fold_point;
  }
  return to_display_point(buffer, *point);
}

Result<Anchor> DisplayMap::anchor_before(const Buffer& buffer, DisplayPoint point) const {
  return buffer.anchor_at_point(to_buffer_point(buffer, point, Bias::Left), Bias::Left);
}

// Here bias only settles a column inside a tab; the anchor itself is taken with Right whatever the
// caller passes.
Result<Anchor> DisplayMap::anchor_after(const Buffer& buffer, DisplayPoint point, Bias bias) const {
  return buffer.anchor_at_point(to_buffer_point(buffer, point, bias), Bias::Right);
}

Result<DisplayPoint> DisplayMap::anchor_display_point(const Buffer& buffer, const Anchor& anchor) const {
  auto point = buffer.point_for_anchor(anchor);
  if (!point) return std::unexpected(std::move(point.error()));
  return to_display_point(buffer, *point);
}

DisplayPoint DisplayMap::max_point(const Buffer& buffer) const {
  const FoldMap& folds = fold_map(buffer);
  const DisplayPoint max = folds.max_point();
  return DisplayPoint{max.row, expand_tabs(folds.row_chars(buffer, max.row), max.column)};
}

std::u32string DisplayMap::row_chars(const Buffer& buffer, std::uint32_t row) const {
  std::u32string chars;
  // Copied, because the view points into a string that for_each_row reuses for the next row.
  for_each_row(buffer, row, row + 1, [&](std::u32string_view shown) { chars.assign(shown); });
  return chars;
}

void DisplayMap::for_each_row(const Buffer& buffer, std::uint32_t start, std::uint32_t end,
                              const std::function<void(std::u32string_view)>& emit) const {
  std::u32string shown;
  fold_map(buffer).for_each_row(buffer, start, end, [&](std::u32string_view chars) {
    shown.clear();
    for (char32_t c : chars) {
      if (c == U'\t') {
        // The row built so far has one character per display column, so its size is the column
        // where the tab starts.
        shown.append(tab_width(shown.size()), U' ');
      } else {
        shown.push_back(c);
      }
    }
    emit(shown);
  });
}

std::uint32_t DisplayMap::line_len(const Buffer& buffer, std::uint32_t row) const {
  const std::u32string chars = fold_map(buffer).row_chars(buffer, row);
  return expand_tabs(chars, static_cast<std::uint32_t>(chars.size()));
}

// Expanding tabs never adds or joins rows, so a display row is also the fold row of the same
// number.
bool DisplayMap::is_line_folded(const Buffer& buffer, std::uint32_t row) const {
  return fold_map(buffer).is_line_folded(row);
}

}  // namespace kivo::editor::display_map
