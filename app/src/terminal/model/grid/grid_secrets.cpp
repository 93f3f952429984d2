// The secret scan of new output, over the rows a grid shows its analysers.
#include "terminal/model/grid/grid_secrets.h"

#include <algorithm>

#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid {

namespace {

// How far before new output a scan of a long line starts. A program that prints one very long
// line (a minified file, a base64 blob) would otherwise have the whole line read and matched
// again after every read from the shell; no secret the patterns find is nearly this long.
constexpr std::uint64_t lookback_bytes = 8192;

}  // namespace

void GridSecrets::scan(const GridRows& rows, Point start, Point end) {
  const std::set<std::string> revealed = index_.revealed_texts();
  std::tie(start, end) = index_.remove_overlapping(start, end);
  const auto matcher = secrets::default_matcher();
  const std::uint64_t total = rows.total_rows();
  const std::uint64_t last_row = std::min(end.row, total == 0 ? 0 : total - 1);
  // Only the built-in patterns need one of the bytes quiet rows never hold.
  const bool skip_quiet = matcher->built_in_only();
  LogicalLine line;  // one buffer for every line of the scan
  std::uint64_t first_row = logical_line_start(rows, start.row);
  const std::uint64_t lookback_rows = lookback_bytes / std::max<std::uint64_t>(1, rows.columns()) + 1;
  if (start.row - first_row > lookback_rows) first_row = start.row - lookback_rows;
  for (std::uint64_t r = first_row; r <= last_row;) {
    if (skip_quiet) {
      r = rows.first_unquiet_row(r, last_row);
      if (r > last_row) break;
    }
    if (!read_logical_line_into(rows, r, line)) break;
    for (const auto& [b, e] : matcher->find_all(line.text)) {
      const Point first = line.point_at(b);
      const Point last = line.point_at(e - 1);
      if (last < start || first > end) continue;
      std::string text = line.text.substr(b, e - b);
      const bool is_revealed = revealed.contains(text);
      index_.insert(secrets::next_handle(), secrets::Secret{first, last, is_revealed, std::move(text)});
    }
    r = line.last_row + 1;
  }
}

}  // namespace kivo::terminal::model::grid
