#include "terminal/model/grid/find.h"

#include <algorithm>
#include <string_view>

#include "terminal/model/grid/grid_rows.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid {

namespace {

using kivo_terminal::model::grid::flat_storage::ByteOffset;
using kivo_terminal::model::grid::flat_storage::FlatStorage;
using kivo_terminal::model::grid::flat_storage::RowIndex;
using kivo_terminal::model::grid::flat_storage::RunsKind;

// Rows of cells read into one text per search of it.
constexpr std::uint64_t rows_per_read = 4096;

// Each line of a joined search ends in a line feed; the joined compile must see lines as a line
// search does. \A and \z would mean the edges of a whole stretch of lines instead.
std::shared_ptr<const re2::RE2> compile_joined(const re2::RE2& line) {
  const std::string& text = line.pattern();
  if (text.find("\\A") != std::string::npos || text.find("\\z") != std::string::npos) return nullptr;
  re2::RE2::Options options = line.options();
  options.set_never_nl(true);
  options.set_log_errors(false);
  auto joined = std::make_shared<const re2::RE2>("(?m)" + text, options);
  return joined->ok() ? joined : nullptr;
}

template <class Keep>
void search_line(const LogicalLine& line, const re2::RE2& pattern, Keep&& keep) {
  const re2::StringPiece text(line.text.data(), line.text.size());
  std::size_t pos = 0;
  re2::StringPiece m;
  while (pos <= text.size() && pattern.Match(text, pos, text.size(), re2::RE2::UNANCHORED, &m, 1)) {
    const auto b = static_cast<std::size_t>(m.data() - text.data());
    const std::size_t e = b + m.size();
    if (e > b) keep(GridMatch{line.point_at(b), line.point_at(e - 1)});
    pos = e > b ? e : b + 1;
  }
}

// The last row of the whole logical lines from `first` (a line start) that hold row `upto`, as
// far as they lie in flat storage; none when the line at `first` goes on past it.
std::optional<std::uint64_t> stored_lines_end(const RowIndex& index, std::uint64_t first, std::uint64_t upto) {
  const std::uint64_t stored = index.row_count();
  std::uint64_t last = upto;
  while (last + 1 < stored && !index.entry(last).ends_line()) ++last;
  if (index.entry(last).ends_line()) return last;
  while (last > first && !index.entry(last - 1).ends_line()) --last;
  if (last == first) return std::nullopt;
  return last - 1;
}

// The column of the grapheme holding the row's byte `byte` (counted from the row's start).
std::uint64_t column_at(const RowIndex& index, std::uint64_t row, std::uint64_t byte) {
  const auto& entry = index.entry(row);
  if (entry.kind() == RunsKind::Empty) return 0;
  if (entry.kind() == RunsKind::Uniform) {
    const auto run = entry.uniform();
    return byte / run.info.utf8_bytes * run.info.cell_width;
  }
  std::uint64_t col = 0;
  index.for_each_grapheme(row, [&](std::uint8_t width, std::uint16_t bytes) {
    if (byte < bytes) return false;
    byte -= bytes;
    col += width;
    return true;
  });
  return col;
}

// Every match in a text of whole lines, each ended by a line feed, as byte ranges [b, e).
template <class Found>
void search_text(std::string_view text, const GridPattern& pattern, Found&& found) {
  if (const auto& literal = pattern.literal()) {
    for (std::size_t at = text.find(*literal); at != std::string_view::npos;
         at = text.find(*literal, at + literal->size())) {
      found(at, at + literal->size());
    }
    return;
  }
  const re2::StringPiece haystack(text.data(), text.size());
  std::size_t pos = 0;
  re2::StringPiece m;
  while (pos <= haystack.size() && pattern.joined()->Match(haystack, pos, haystack.size(), re2::RE2::UNANCHORED, &m, 1)) {
    const auto b = static_cast<std::size_t>(m.data() - haystack.data());
    const std::size_t e = b + m.size();
    if (e > b) found(b, e);
    pos = e > b ? e : b + 1;
  }
}

// Stored rows first ..= last, whole lines, searched as one text straight from their bytes.
template <class Keep>
void search_stored(const FlatStorage& flat, std::uint64_t first, std::uint64_t last, const GridPattern& pattern,
                   std::string& text, Keep&& keep) {
  const RowIndex& index = flat.index();
  const ByteOffset from = index.entry(first).start();
  const ByteOffset to = last + 1 < index.row_count() ? index.entry(last + 1).start() : index.end();
  text.clear();
  text.reserve(to - from);
  for (ByteOffset at = from; at < to;) {
    const auto [base, chunk] = flat.content().chunk_at(at);
    if (at < base || at - base >= chunk.size()) break;  // past the stored bytes: nothing more to read
    const std::size_t take = std::min<ByteOffset>(to - at, base + chunk.size() - at);
    text.append(chunk.substr(at - base, take));
    at += take;
  }
  // A zero byte is an unwritten cell inside the content, read as a space.
  for (char& c : text) c = c == '\0' ? ' ' : c;

  std::uint64_t row = first;
  const auto point = [&](std::size_t byte) {
    const ByteOffset offset = from + byte;
    std::uint64_t hi = last + 1;
    while (hi - row > 1) {
      const std::uint64_t mid = row + (hi - row) / 2;
      if (index.entry(mid).start() <= offset) row = mid; else hi = mid;
    }
    return Point{row, column_at(index, row, offset - index.entry(row).start())};
  };
  search_text(text, pattern, [&](std::size_t b, std::size_t e) {
    const Point start = point(b);
    keep(GridMatch{start, point(e - 1)});
  });
}

}  // namespace

GridPattern::GridPattern(std::shared_ptr<const re2::RE2> pattern, std::optional<std::string> literal)
    : line_(std::move(pattern)), literal_(std::move(literal)) {
  if (literal_ && (literal_->empty() || literal_->find('\n') != std::string::npos)) literal_.reset();
  if (!literal_ && line_->ok()) joined_ = compile_joined(*line_);
}

std::vector<GridMatch> find_in_grid(const GridRows& grid, const GridPattern& pattern, Point start,
                                    Point end, Direction direction) {
  std::vector<GridMatch> matches;
  if (grid.total_rows() == 0 || !pattern.line().ok()) return matches;
  end.row = std::min(end.row, grid.total_rows() - 1);
  const auto keep = [&](const GridMatch& match) {
    if (match.start >= start && match.end <= end) matches.push_back(match);
  };
  const FlatStorage& flat = grid.flat_storage();
  const std::uint64_t stored = grid.history_size() == flat.row_count() ? flat.row_count() : 0;
  const bool joined = pattern.literal() || pattern.joined();
  LogicalLine line;
  std::string text;
  for (std::uint64_t r = logical_line_start(grid, start.row); r <= end.row;) {
    if (joined && r < stored) {
      if (const auto last = stored_lines_end(flat.index(), r, std::min(end.row, stored - 1))) {
        search_stored(flat, r, *last, pattern, text, keep);
        r = *last + 1;
        continue;
      }
    }
    if (joined) {
      // Rows with cells: their lines read into one text, a bounded stretch at a time.
      if (!read_logical_lines_into(grid, r, std::min(end.row, r + (rows_per_read - 1)), line)) break;
      search_text(line.text, pattern, [&](std::size_t b, std::size_t e) {
        keep(GridMatch{line.point_at(b), line.point_at(e - 1)});
      });
    } else {
      if (!read_logical_line_into(grid, r, line)) break;
      search_line(line, pattern.line(), keep);
    }
    r = line.last_row + 1;
  }
  if (direction == Direction::Backward) std::reverse(matches.begin(), matches.end());
  return matches;
}

std::vector<GridMatch> find_in_grid(const GridRows& grid, const re2::RE2& pattern, Point start,
                                    Point end, Direction direction) {
  // Borrowed for the call: the caller keeps the pattern alive.
  const GridPattern prepared(std::shared_ptr<const re2::RE2>(std::shared_ptr<const re2::RE2>(), &pattern));
  return find_in_grid(grid, prepared, start, end, direction);
}

}  // namespace kivo::terminal::model::grid
