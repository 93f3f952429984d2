/*
 * Tracks whether a grid is receiving or closed and derives from its cursor how many rows it fills
 * and whether they show anything. The row count follows one rule while the grid is open and
 * another once finish() has run. The visibility test builds on that count and then reads the text.
 * Results are cached only after finish(), since until then further output can change them.
 */
#include "terminal/model/block/block_grid.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kivo::terminal::model::block {

namespace {

// What a shell echoes for keys it does not bind (Ctrl-P, Alt-i); such a grid shows nothing.
constexpr std::array<std::string_view, 3> kControlKeyEchoes = {"^P", "^[i", "^[i^P"};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  // An all-blank text must leave here, because substr() throws when its start is npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

BlockGrid::BlockGrid(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink events,
                     bool skip_secret_scan, bool reset_done)
    : grid_(size, max_scroll_limit, std::move(events), /*is_alt_screen=*/false, skip_secret_scan, reset_done) {}

void BlockGrid::start() {
  if (!start_time_) start_time_ = std::chrono::steady_clock::now();
  started_ = true;
}

// Setting started_ too means a grid closed without ever receiving still counts as started, though
// its start_time() stays absent.
void BlockGrid::finish() {
  started_ = true;
  finished_ = true;
  grid_.mark_finished();
}

grid::Point BlockGrid::end_point() const { return grid::Point{grid_.cursor_absolute_row(), grid_.cursor().point.col}; }

std::uint64_t BlockGrid::content_lines() const {
  if (finished_) {
    const grid::Point end = end_point();
    // A cursor at row 3, column 0 gives 3 rows; at row 3, column 5 it gives 4.
    return end.row + (end.col != 0 ? 1 : 0);
  }
  if (started_) {
    // The furthest row the cursor has left, or the row it stands on once something is written
    // there: a program waiting at a prompt (">>> ", "Password: ") keeps that row in view.
    std::uint64_t line = grid_.max_cursor_point().line;
    const auto& cursor = grid_.cursor();
    if (cursor.point.line > line && (cursor.point.col > 0 || cursor.input_needs_wrap)) line = cursor.point.line;
    return line + grid_.history_size() + 1;
  }
  return 0;
}

bool BlockGrid::has_content() const {
  if (!finished_) return grid_.has_content();
  if (!content_cache_) content_cache_ = grid_.has_content();
  return *content_cache_;
}

bool BlockGrid::is_stray_echo() const {
  if (finished_ && echo_cache_) return *echo_cache_;
  const std::uint64_t lines = grid_.filter() ? grid_.filter()->displayed.displayed_row_count() : content_lines();
  bool echo = false;
  // The row limit spares long output from being read as text. The whole trimmed text has to match,
  // so "^P" with a line break counts as an echo and "a ^P" does not.
  if (lines <= 2) {
    const std::string text =
        grid_.text_in_rows({0, 0}, {grid_.total_rows() - 1, grid_.columns() - 1}, grid::GridHandler::TextOptions{});
    echo = std::ranges::find(kControlKeyEchoes, trim(text)) != kControlKeyEchoes.end();
  }
  if (finished_) echo_cache_ = echo;
  return echo;
}

// Ordered so that the text is read only when the cheaper answers have not settled it.
bool BlockGrid::is_visibly_empty() const { return is_empty() || !has_content() || is_stray_echo(); }

std::uint64_t BlockGrid::widest_row() const {
  if (finished_ && widest_row_cache_) return *widest_row_cache_;
  std::uint64_t widest = 0;
  for (std::uint64_t r = 0; r < grid_.total_rows(); ++r) {
    const grid::RowRef row = grid_.row(r);
    if (row) widest = std::max<std::uint64_t>(widest, row->text_end(grid_.columns()));
  }
  if (finished_) widest_row_cache_ = widest;
  return widest;
}

}  // namespace kivo::terminal::model::block
