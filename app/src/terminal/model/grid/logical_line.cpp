#include "terminal/model/grid/logical_line.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "terminal/model/grid/grid_rows.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::grid::Cell;
namespace flags = kivo_terminal::model::grid::flags;

Point LogicalLine::point_at(std::size_t byte) const {
  if (runs.empty()) return Point{first_row, 0};
  auto it = std::upper_bound(runs.begin(), runs.end(), byte,
                             [](std::size_t b, const Run& run) { return b < run.byte; });
  const Run& run = it == runs.begin() ? runs.front() : *(it - 1);
  const std::size_t offset = byte > run.byte ? byte - run.byte : 0;
  return Point{run.cell.row, run.cell.col + std::min<std::size_t>(offset, run.count - 1)};
}

namespace {

// Records `count` cells from `cell` on, one byte each, starting at byte `start`; they extend the
// last run when they continue it on the same row.
void add_cells(LogicalLine& line, Point cell, std::size_t start, std::size_t count) {
  if (!line.runs.empty()) {
    LogicalLine::Run& last = line.runs.back();
    if (last.byte + last.count == start && last.cell.row == cell.row && last.cell.col + last.count == cell.col) {
      last.count += static_cast<std::uint32_t>(count);
      return;
    }
  }
  line.runs.push_back(LogicalLine::Run{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(count), cell});
}

// Records the grapheme appended to the text from byte `start` on, held by `cell`.
void add_grapheme(LogicalLine& line, Point cell, std::size_t start) {
  if (line.text.size() - start == 1) {
    add_cells(line, cell, start, 1);
  } else {
    line.runs.push_back(LogicalLine::Run{static_cast<std::uint32_t>(start), 1, cell});
  }
}

// The cells [0, end) of a live row. Plain cells (ASCII, no grapheme text, no spacer) are copied
// a run at a time; anything else goes through the row's own text.
void append_row(LogicalLine& line, const Row& row, std::uint64_t r, std::size_t end) {
  constexpr std::uint16_t spacer = flags::WIDE_SPACER | flags::LEADING_WIDE_SPACER;
  const Cell* cells = row.data();
  line.text.reserve(line.text.size() + end + 8);
  std::size_t c = 0;
  while (c < end) {
    const std::size_t first = c;
    const std::size_t base = line.text.size();
    line.text.resize_and_overwrite(base + (end - c), [&](char* out, std::size_t) {
      char* p = out + base;
#if defined(__SSE2__)
      // Sixteen cells at a time while all of them are plain: their characters, packed to bytes.
      static_assert(sizeof(Cell) == 16 && offsetof(Cell, c) == 0 && offsetof(Cell, flags) == 4);
      const __m128i not_plain = _mm_set_epi32(0, 0, spacer | flags::HAS_EXTRA, ~0x7F);
      const __m128i zero = _mm_setzero_si128();
      const __m128i blank = _mm_set1_epi8(' ');
      const auto pack16 = [&](const Cell* from, char* to) {
        __m128i v[16];
        __m128i any = zero;
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
          v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
          any = _mm_or_si128(any, v[i]);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(any, not_plain), zero)) != 0xFFFF) return false;
        __m128i quad[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
          const __m128i low = _mm_unpacklo_epi32(v[4 * q], v[4 * q + 1]);
          const __m128i high = _mm_unpacklo_epi32(v[4 * q + 2], v[4 * q + 3]);
          quad[q] = _mm_unpacklo_epi64(low, high);
        }
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(quad[0], quad[1]), _mm_packs_epi32(quad[2], quad[3]));
        bytes = _mm_or_si128(bytes, _mm_and_si128(_mm_cmpeq_epi8(bytes, zero), blank));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
        return true;
      };
      for (; end - c >= 16 && pack16(cells + c, p); c += 16) p += 16;
      // The last cells of a plain run: the sixteen cells that end it, overlapping cells already
      // packed (a plain run has one byte per cell, so they land on the same bytes).
      if (c < end && end - c < 16 && end - first >= 16 && pack16(cells + end - 16, p - (16 - (end - c)))) {
        p += end - c;
        c = end;
      }
#endif
      for (; c < end; ++c) {
        const Cell& cell = cells[c];
        if ((cell.flags & (spacer | flags::HAS_EXTRA)) || cell.c >= 0x80) break;
        *p++ = cell.c == 0 ? ' ' : static_cast<char>(cell.c);  // an unwritten cell reads as a space
      }
      return static_cast<std::size_t>(p - out);
    });
    if (c > first) add_cells(line, Point{r, first}, base, c - first);
    if (c == end) break;
    const Cell& cell = cells[c];
    if (!(cell.flags & spacer)) {
      const std::size_t start = line.text.size();
      if (cell.c == 0) line.text.push_back(' '); else row.append_text(c, line.text);
      add_grapheme(line, Point{r, c}, start);
    }
    ++c;
  }
}

}  // namespace

std::uint64_t logical_line_start(const GridRows& grid, std::uint64_t row) {
  while (row > 0 && grid.row_wraps(row - 1)) --row;
  return row;
}

std::optional<LogicalLine> read_logical_line(const GridRows& grid, std::uint64_t first_row) {
  LogicalLine line;
  if (!read_logical_line_into(grid, first_row, line)) return std::nullopt;
  return line;
}

namespace {

// Appends the logical line that starts at `first_row` (below the grid's rows) to `line`; answers
// its last row.
std::uint64_t append_logical_line(const GridRows& grid, std::uint64_t first_row, LogicalLine& line) {
  const std::uint64_t total = grid.total_rows();
  std::uint64_t r = first_row;
  const auto& flat = grid.flat_storage();
  const bool flat_rows = grid.history_size() == flat.row_count() && flat.row_count() > 0;
  for (;; ++r) {
    if (flat_rows && r < flat.row_count()) {
      // Stored rows are text already; a zero byte is an unwritten cell inside the content.
      flat.for_each_grapheme_text(r, [&](std::uint64_t col, std::string_view bytes) {
        const std::size_t start = line.text.size();
        if (bytes.size() == 1 && bytes[0] == '\0') line.text.push_back(' '); else line.text.append(bytes);
        add_grapheme(line, Point{r, col}, start);
      });
      if (flat.index().entry(r).ends_line() || r + 1 >= total) break;
      continue;
    }
    RowRef row = grid.row(r);
    if (!row) break;
    const bool wraps = row->wraps();
    std::size_t end = row->size();
    if (!wraps) {
      // Cells from occ on are reset cells, whose character is 0.
      end = std::min(end, row->occ());
      while (end > 0 && (*row)[end - 1].c == 0) --end;
    }
    append_row(line, *row, r, end);
    if (!wraps || r + 1 >= total) break;
  }
  return std::min(r, total - 1);
}

}  // namespace

bool read_logical_line_into(const GridRows& grid, std::uint64_t first_row, LogicalLine& line) {
  if (first_row >= grid.total_rows()) return false;
  line.text.clear();
  line.runs.clear();
  line.first_row = first_row;
  line.last_row = append_logical_line(grid, first_row, line);
  return true;
}

bool read_logical_lines_into(const GridRows& grid, std::uint64_t first_row, std::uint64_t last_row, LogicalLine& lines) {
  const std::uint64_t total = grid.total_rows();
  if (first_row >= total) return false;
  lines.text.clear();
  lines.runs.clear();
  lines.first_row = first_row;
  // Each row's cells lie apart in memory, and reading a short line is mostly waiting for them:
  // they are fetched some rows ahead. Rows from flat storage are text and need no fetch.
  const auto& flat = grid.flat_storage();
  const std::uint64_t cells_from = grid.history_size() == flat.row_count() ? flat.row_count() : 0;
  std::uint64_t fetched = std::max(first_row, cells_from);
  [[maybe_unused]] const auto fetch_ahead = [&](std::uint64_t r) {
#if defined(__SSE2__)
    constexpr std::uint64_t ahead = 16;
    for (; fetched < std::min(total, r + ahead); ++fetched) {
      const RowRef next = grid.row(fetched);
      if (!next) break;
      const char* cells = reinterpret_cast<const char*>(next->data());
      _mm_prefetch(cells, _MM_HINT_T0);
      _mm_prefetch(cells + 64, _MM_HINT_T0);
    }
#endif
  };
  for (std::uint64_t r = first_row;;) {
    if (r >= cells_from) fetch_ahead(r);
    lines.last_row = append_logical_line(grid, r, lines);
    lines.text.push_back('\n');
    if (lines.last_row >= last_row || lines.last_row + 1 >= total) break;
    r = lines.last_row + 1;
  }
  return true;
}

}  // namespace kivo::terminal::model::grid
