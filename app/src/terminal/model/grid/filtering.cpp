#include "terminal/model/grid/filtering.h"

#include <algorithm>

#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid {

using Kind = DisplayedRangeKind;

// The furthest cursor point, less its row when at column 0 (unless the cursor stands there).
std::uint64_t GridHandler::last_written_row() const {
  const ScreenPoint c = cursor().point;
  const ScreenPoint furthest = std::max(max_cursor_point(), c);
  std::uint64_t row = furthest.line + history_size();
  if (furthest.col == 0 && row > 0 && !(c == furthest)) --row;
  return std::min(row, total_rows() - 1);
}

std::vector<DisplayedRange> compute_displayed(const GridHandler& grid, const GridFilter& filter,
                                              std::uint64_t from_row, std::uint64_t keep_from) {
  struct Line {
    std::uint64_t first, last;
    bool matched;
    bool cursor;
  };
  std::vector<Line> lines;
  if (grid.total_rows() == 0) return {};
  const std::uint64_t last = grid.last_written_row();
  const std::uint64_t cursor_row = grid.cursor_absolute_row();
  for (std::uint64_t r = logical_line_start(grid, from_row); r <= last;) {
    auto line = read_logical_line(grid, r);
    if (!line) break;
    const bool hit = re2::RE2::PartialMatch(re2::StringPiece(line->text.data(), line->text.size()), *filter.pattern);
    const bool holds_cursor = !grid.finished() && cursor_row >= line->first_row && cursor_row <= line->last_row;
    lines.push_back(Line{line->first_row, line->last_row, hit != filter.inverted, holds_cursor});
    r = line->last_row + 1;
  }
  std::vector<Kind> kinds(lines.size(), Kind::Context);
  std::vector<bool> shown(lines.size(), false);
  const auto n = static_cast<std::ptrdiff_t>(filter.context_lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].matched) continue;
    const auto lo = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(i) - n);
    const auto hi = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(lines.size()) - 1, static_cast<std::ptrdiff_t>(i) + n);
    for (auto k = lo; k <= hi; ++k) shown[static_cast<std::size_t>(k)] = true;
  }
  std::vector<DisplayedRange> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Kind kind = lines[i].matched ? Kind::Match : Kind::Context;
    if (lines[i].cursor) {
      kind = lines[i].matched ? Kind::Match : Kind::Cursor;
    } else if (!shown[i]) {
      continue;
    }
    if (lines[i].first < keep_from) continue;
    if (!out.empty() && out.back().kind == kind && out.back().end + 1 == lines[i].first) {
      out.back().end = lines[i].last;
    } else {
      out.push_back(DisplayedRange{lines[i].first, lines[i].last, kind});
    }
  }
  return out;
}

void GridHandler::set_filter(std::shared_ptr<const re2::RE2> pattern, std::uint64_t context_lines,
                             bool inverted) {
  filter_ = GridFilter{std::move(pattern), context_lines, inverted, {}};
  filter_->displayed = DisplayedOutput(compute_displayed(*this, *filter_, 0, 0));
}

void GridHandler::clear_filter() { filter_.reset(); }

void GridHandler::update_filter(std::uint64_t touched_row) {
  GridFilter& f = *filter_;
  // Logical lines up from the touched one: kinds change from n lines above it, and depend on
  // lines n further up.
  std::uint64_t keep_from = logical_line_start(*this, touched_row);
  for (std::uint64_t k = 0; k < f.context_lines && keep_from > 0; ++k) keep_from = logical_line_start(*this, keep_from - 1);
  std::uint64_t search_from = keep_from;
  for (std::uint64_t k = 0; k < f.context_lines && search_from > 0; ++k) {
    search_from = logical_line_start(*this, search_from - 1);
  }
  std::vector<DisplayedRange> kept;
  for (const DisplayedRange& r : f.displayed.ranges()) {
    if (r.start >= keep_from) break;
    kept.push_back(r);
    if (kept.back().end >= keep_from) kept.back().end = keep_from - 1;
  }
  for (DisplayedRange& r : compute_displayed(*this, f, search_from, keep_from)) {
    if (!kept.empty() && kept.back().kind == r.kind && kept.back().end + 1 == r.start) {
      kept.back().end = r.end;
    } else {
      kept.push_back(r);
    }
  }
  f.displayed = DisplayedOutput(std::move(kept));
}

}  // namespace kivo::terminal::model::grid
