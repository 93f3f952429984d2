#include "terminal/model/grid/find.h"

#include <algorithm>

#include "terminal/model/grid/grid_rows.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid {

std::vector<GridMatch> find_in_grid(const GridRows& grid, const re2::RE2& pattern, Point start,
                                    Point end, Direction direction) {
  std::vector<GridMatch> matches;
  if (grid.total_rows() == 0 || !pattern.ok()) return matches;
  end.row = std::min(end.row, grid.total_rows() - 1);
  for (std::uint64_t r = logical_line_start(grid, start.row); r <= end.row;) {
    auto line = read_logical_line(grid, r);
    if (!line) break;
    const re2::StringPiece text(line->text.data(), line->text.size());
    std::size_t pos = 0;
    re2::StringPiece m;
    while (pos <= text.size() && pattern.Match(text, pos, text.size(), re2::RE2::UNANCHORED, &m, 1)) {
      const auto b = static_cast<std::size_t>(m.data() - text.data());
      const std::size_t e = b + m.size();
      if (e > b) {
        const GridMatch match{line->point_at(b), line->point_at(e - 1)};
        if (match.start >= start && match.end <= end) matches.push_back(match);
      }
      pos = e > b ? e : b + 1;
    }
    r = line->last_row + 1;
  }
  if (direction == Direction::Backward) std::reverse(matches.begin(), matches.end());
  return matches;
}

}  // namespace kivo::terminal::model::grid
