/*
 * Searches logical lines for the filter's pattern and turns the hits into ranges of rows to show.
 * compute_displayed does the searching; GridFilter::over takes its whole result, while
 * GridFilter::update joins a recomputed tail to the ranges and matches it keeps. Matches are
 * computed in ascending order and both callers reverse them, since the filter holds the latest
 * first. GridFilter::cut_after only trims ranges and searches nothing.
 */
#include "terminal/model/grid/filtering.h"

#include <algorithm>

#include "terminal/model/grid/grid_rows.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid {

using Kind = DisplayedRangeKind;

namespace {

// Records the line's matches; whether it has one. Empty matches count for the line but give no
// highlight.
bool find_matches(const LogicalLine& line, const re2::RE2& pattern, std::vector<FilterMatch>* out) {
  const re2::StringPiece text(line.text.data(), line.text.size());
  if (out == nullptr) return re2::RE2::PartialMatch(text, pattern);
  bool hit = false;
  re2::StringPiece m;
  for (std::size_t pos = 0; pos <= text.size();) {
    if (!pattern.Match(text, pos, text.size(), re2::RE2::UNANCHORED, &m, 1)) break;
    hit = true;
    const auto b = static_cast<std::size_t>(m.data() - text.data());
    const std::size_t e = b + m.size();
    if (e > b) out->push_back(FilterMatch{line.point_at(b), line.point_at(e - 1)});
    // An empty match must still move on by a byte or the loop would not end: `a*` on "baa" matches
    // empty at 0, then bytes 1 to 2, then empty at 3, and pos 4 stops it.
    pos = e > b ? e : b + 1;
  }
  return hit;
}

}  // namespace

ComputedFilter compute_displayed(const GridRows& grid, const GridFilter& filter, std::uint64_t from_row,
                                 std::uint64_t keep_from) {
  struct Line {
    std::uint64_t first, last;
    bool matched;
    bool cursor;
  };
  ComputedFilter result;
  std::vector<Line> lines;
  if (grid.total_rows() == 0) return result;
  const std::uint64_t last = grid.last_written_row();
  const std::optional<std::uint64_t> open_row = grid.open_row();
  for (std::uint64_t r = logical_line_start(grid, from_row); r <= last;) {
    auto line = read_logical_line(grid, r);
    if (!line) break;
    // Matches above keep_from are not collected: update still holds those and would end up with
    // them twice.
    const bool keep = !filter.inverted && line->first_row >= keep_from;
    const bool hit = find_matches(*line, *filter.pattern, keep ? &result.matches : nullptr);
    const bool holds_cursor = open_row && *open_row >= line->first_row && *open_row <= line->last_row;
    lines.push_back(Line{line->first_row, line->last_row, hit != filter.inverted, holds_cursor});
    r = line->last_row + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Matched lines are one range each; lines without a match join into runs.
    if (lines[i].matched && (!filter.inverted || i == 0 || !lines[i - 1].matched)) ++result.line_ranges;
  }
  std::vector<bool> shown(lines.size(), false);
  const auto n = static_cast<std::ptrdiff_t>(filter.context_lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].matched) continue;
    const auto lo = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(i) - n);
    const auto hi = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(lines.size()) - 1, static_cast<std::ptrdiff_t>(i) + n);
    for (auto k = lo; k <= hi; ++k) shown[static_cast<std::size_t>(k)] = true;
  }
  std::vector<DisplayedRange>& out = result.ranges;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Kind kind = lines[i].matched ? Kind::Match : Kind::Context;
    // The cursor's line is shown even with no match near it, and an unmatched one stays Cursor
    // when a match's context covers it.
    if (lines[i].cursor) {
      kind = lines[i].matched ? Kind::Match : Kind::Cursor;
    } else if (!shown[i]) {
      continue;
    }
    // Lines above keep_from were read only so that their context could reach down past it.
    if (lines[i].first < keep_from) continue;
    // Adjoining lines of one kind share a range: matched lines on rows 4-5 and 6 become 4-6 here,
    // though a filter that is not inverted counts two line_ranges.
    if (!out.empty() && out.back().kind == kind && out.back().end + 1 == lines[i].first) {
      out.back().end = lines[i].last;
    } else {
      out.push_back(DisplayedRange{lines[i].first, lines[i].last, kind});
    }
  }
  return result;
}

void GridFilter::cut_after(std::uint64_t row) {
  const std::vector<DisplayedRange>& ranges = displayed.ranges();
  if (ranges.empty()) return;
  if (ranges.front().start > row) {
    displayed = DisplayedOutput();
    return;
  }
  if (ranges.back().end < row) return;
  // Finds the first range that reaches `row`; the check above ensures there is one. With 2-4, 7-9,
  // 12-15 and row 8 it stops at index 1, so 2-4 stays whole and 7-9 becomes 7-8.
  std::size_t first_cut = ranges.size();
  while (first_cut > 0 && ranges[first_cut - 1].end >= row) --first_cut;
  std::vector<DisplayedRange> kept(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(first_cut));
  const DisplayedRange& cut = ranges[first_cut];
  if (cut.start <= row) kept.push_back(DisplayedRange{cut.start, row, cut.kind});
  displayed = DisplayedOutput(std::move(kept));
}

GridFilter GridFilter::over(const GridRows& rows, std::shared_ptr<const re2::RE2> pattern,
                            std::uint64_t context_lines, bool inverted) {
  GridFilter filter{std::move(pattern), context_lines, inverted, {}, {}, 0};
  ComputedFilter computed = compute_displayed(rows, filter, 0, 0);
  filter.displayed = DisplayedOutput(std::move(computed.ranges));
  filter.matches.assign(computed.matches.rbegin(), computed.matches.rend());
  filter.matched_line_range_count = computed.line_ranges;
  return filter;
}

void GridFilter::update(const GridRows& rows, std::uint64_t touched_row) {
  GridFilter& f = *this;
  // Logical lines up from the touched one: kinds change from n lines above it, and depend on
  // lines n further up.
  std::uint64_t keep_from = logical_line_start(rows, touched_row);
  for (std::uint64_t k = 0; k < f.context_lines && keep_from > 0; ++k) keep_from = logical_line_start(rows, keep_from - 1);
  std::uint64_t search_from = keep_from;
  for (std::uint64_t k = 0; k < f.context_lines && search_from > 0; ++k) {
    search_from = logical_line_start(rows, search_from - 1);
  }
  std::vector<DisplayedRange> kept;
  for (const DisplayedRange& r : f.displayed.ranges()) {
    if (r.start >= keep_from) break;
    kept.push_back(r);
    // A joined range can straddle keep_from: 3-9 with keep_from 8 keeps 3-7. The subtraction
    // cannot wrap, as r.start lies below keep_from.
    if (kept.back().end >= keep_from) kept.back().end = keep_from - 1;
  }
  ComputedFilter computed = compute_displayed(rows, f, search_from, keep_from);
  // Matches of the lines above keep_from stand; the recomputed lines bring their own.
  std::erase_if(f.matches, [keep_from](const FilterMatch& m) { return m.start.row >= keep_from; });
  // The new matches all start at or after keep_from, so in latest-first order they go in front of
  // the kept ones.
  f.matches.insert(f.matches.begin(), computed.matches.rbegin(), computed.matches.rend());
  for (DisplayedRange& r : computed.ranges) {
    // Rejoins a range split at keep_from, so 3-7 and 8-9 of one kind become 3-9 again.
    if (!kept.empty() && kept.back().kind == r.kind && kept.back().end + 1 == r.start) {
      kept.back().end = r.end;
    } else {
      kept.push_back(r);
    }
  }
  f.displayed = DisplayedOutput(std::move(kept));
}

}  // namespace kivo::terminal::model::grid
