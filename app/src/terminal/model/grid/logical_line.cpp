#include "terminal/model/grid/logical_line.h"

#include <algorithm>

#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid {

namespace flags = kivo_terminal::model::grid::flags;

Point LogicalLine::point_at(std::size_t byte) const {
  if (starts.empty()) return Point{first_row, 0};
  auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<std::uint32_t>(byte));
  const std::size_t i = it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin()) - 1;
  return cells[i];
}

std::uint64_t logical_line_start(const GridHandler& grid, std::uint64_t row) {
  while (row > 0 && grid.row_wraps(row - 1)) --row;
  return row;
}

std::optional<LogicalLine> read_logical_line(const GridHandler& grid, std::uint64_t first_row) {
  const std::uint64_t total = grid.total_rows();
  if (first_row >= total) return std::nullopt;
  LogicalLine line;
  line.first_row = first_row;
  std::uint64_t r = first_row;
  const auto& flat = grid.flat_storage();
  const bool flat_rows = grid.history_size() == flat.row_count() && flat.row_count() > 0;
  for (;; ++r) {
    if (flat_rows && r < flat.row_count()) {
      // Stored rows are text already; a zero byte is an unwritten cell inside the content.
      flat.for_each_grapheme_text(r, [&](std::uint64_t col, std::string_view bytes) {
        line.starts.push_back(static_cast<std::uint32_t>(line.text.size()));
        line.cells.push_back(Point{r, col});
        if (bytes.size() == 1 && bytes[0] == '\0') line.text.push_back(' '); else line.text.append(bytes);
      });
      if (flat.index().entry(r).ends_line() || r + 1 >= total) break;
      continue;
    }
    RowRef row = grid.row(r);
    if (!row) break;
    const bool wraps = row->wraps();
    std::size_t end = row->size();
    if (!wraps) {
      while (end > 0 && (*row)[end - 1].c == 0) --end;
    }
    for (std::size_t c = 0; c < end; ++c) {
      const Cell& cell = (*row)[c];
      if (cell.flags & (flags::WIDE_SPACER | flags::LEADING_WIDE_SPACER)) continue;
      line.starts.push_back(static_cast<std::uint32_t>(line.text.size()));
      line.cells.push_back(Point{r, c});
      if (cell.c == 0) line.text.push_back(' '); else row->append_text(c, line.text);
    }
    if (!wraps || r + 1 >= total) break;
  }
  line.last_row = std::min(r, total - 1);
  return line;
}

}  // namespace kivo::terminal::model::grid
