/*
 * Turns rows measured as runs of equally sized graphemes into packed entries, and converts between
 * columns and byte offsets from those sizes alone, without reading the text. A PendingRow gathers
 * one row; push places it at end_, which then moves on to where the next row will start. Lookups
 * begin with the packed entry and turn to mixed_runs_, keyed by the row's start, only when sizes
 * differ within the row. Cutting at either end must keep rows_, count_ and mixed_runs_ in step,
 * and answers the byte offset of the cut.
 */
#include "model/grid/flat_storage/index.h"

#include <algorithm>

#include "fatal.h"
#include "invariants.h"
#include "log.h"

namespace kivo_terminal::model::grid::flat_storage {

namespace {
const auto& index_log() {
  static auto logger = kivo::log::get("kivo_terminal::model::grid::flat_storage::index");
  return logger;
}
}  // namespace

// Splits the 48-bit start over two words: 0x100000005 leaves 5 in lo_ and 1 in the low half of
// hi_. The width takes one bit, set for 2, so ten graphemes of width 2 and 3 bytes pack as 10 | 1
// << 16 | 3 << 17.
RowEntry::RowEntry(ByteOffset start, RunsKind kind, bool ends_line, bool leading_wide_spacer,
                   GraphemeRun uniform)
    : lo_(static_cast<std::uint32_t>(start)),
      hi_(static_cast<std::uint32_t>((start >> 32) & 0xFFFF) |
          (static_cast<std::uint32_t>(kind) << 16) | (ends_line ? 1u << 18 : 0u) |
          (leading_wide_spacer ? 1u << 19 : 0u)),
      run_(std::uint32_t{uniform.count} | (std::uint32_t(uniform.info.cell_width == 2) << 16) |
           (std::uint32_t{uniform.info.utf8_bytes} << 17)) {}

GraphemeRun RowEntry::uniform() const {
  return GraphemeRun{static_cast<std::uint16_t>(run_ & 0xFFFF),
                     GraphemeInfo{static_cast<std::uint8_t>(((run_ >> 16) & 1) + 1),
                                  static_cast<std::uint16_t>(run_ >> 17)}};
}

// Only neighbours with equal width and byte length share a run: "aab" is one run of 3, and a
// two-byte "é" after it opens a second, which makes the row mixed.
void PendingRow::add(GraphemeInfo info) {
  if (!runs.empty() && runs.back().info == info) {
    if (runs.back().count == 0xFFFF) kivo::fatal("should not have more than 2^16 graphemes in a single row");
    ++runs.back().count;
    return;
  }
  runs.push_back(GraphemeRun{1, info});
}

void PendingRow::add_many(GraphemeInfo info, std::uint16_t count) {
  if (!runs.empty() && runs.back().info == info) {
    // Tested by subtraction before adding, so that the sum is known to fit the 16-bit count when
    // it is narrowed.
    if (runs.back().count > 0xFFFF - count) kivo::fatal("should not have more than 2^16 graphemes in a single row");
    runs.back().count = static_cast<std::uint16_t>(runs.back().count + count);
    return;
  }
  runs.push_back(GraphemeRun{count, info});
}

void RowIndex::push(const PendingRow& row) {
  // Entries must start at strictly increasing offsets, and a row of no bytes would share its start
  // with the next. A blank line still gets an entry of kind Empty, since its line feed is one
  // byte.
  if (row.bytes == 0) return;
  RunsKind kind = row.runs.empty()       ? RunsKind::Empty
                  : row.runs.size() == 1 ? RunsKind::Uniform
                                         : RunsKind::NonUniform;
  GraphemeRun uniform = kind == RunsKind::Uniform ? row.runs.front() : GraphemeRun{};
  // Keyed by end_ before it advances, which is the start the new entry records; every later lookup
  // relies on the two being equal.
  if (kind == RunsKind::NonUniform) mixed_runs_[end_] = row.runs;
  rows_.emplace_back(end_, kind, row.ends_line, row.leading_wide_spacer, uniform);
  ++count_;
  end_ += row.bytes;
}

std::optional<std::vector<GraphemeRun>> RowIndex::runs(std::size_t row) const {
  const RowEntry& e = rows_[row];
  switch (e.kind()) {
    case RunsKind::Empty: return std::vector<GraphemeRun>{};
    case RunsKind::Uniform: return std::vector<GraphemeRun>{e.uniform()};
    case RunsKind::NonUniform: {
      auto it = mixed_runs_.find(e.start());
      if (it == mixed_runs_.end()) return std::nullopt;
      return it->second;
    }
  }
  return std::nullopt;
}

// Joins rows that wrapped back into their line and cuts the line again at the new width. `pending`
// and `used` live across stored rows and are cleared only when a new row is pushed. Old
// leading-spacer flags are not read, as the new breaks decide them afresh.
RowIndex RowIndex::rewrap(std::uint64_t columns) const {
  RowIndex out(columns);
  // Rows dropped from the front leave the first start above zero; the new entries must keep
  // pointing at the same content bytes.
  out.end_ = rows_.empty() ? end_ : rows_.front().start();
  PendingRow pending;
  std::uint64_t used = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    for_each_grapheme(r, [&](std::uint8_t stored_width, std::uint16_t l) {
      if (stored_width == 0) return true;
      // A one-column grid shows a wide grapheme in its single cell.
      const std::uint64_t w = std::min<std::uint64_t>(stored_width, columns);
      // A grapheme that doesn't fit closes the row before its own bytes are added, so it opens the
      // next one. With 3 columns and 2 used, a wide one gives 4 > 3: the row is pushed with a
      // spacer flagged in its last column.
      if (used + w > columns) {
        if (used != columns && w != 1) pending.leading_wide_spacer = true;
        pending.ends_line = false;
        out.push(pending);
        pending.clear();
        used = 0;
      }
      used += w;
      pending.bytes += l;
      pending.add(GraphemeInfo{stored_width, l});
      return true;
    });
    if (rows_[r].ends_line()) {
      // The line feed takes a byte but no column: four letters and a line feed at 4 columns stay
      // one row of 5 bytes.
      pending.bytes += 1;
      pending.ends_line = true;
      out.push(pending);
      pending.clear();
      used = 0;
    }
  }
  // A last line without a line feed is still pending here; if there is none, push ignores the zero
  // bytes.
  out.push(pending);
  if (out.end_ > end_) index_log()->error("somehow ended up with too much flat storage content!");
  return out;
}

// Walks the runs, spending columns and adding bytes. The column right after the last grapheme is
// accepted and gives the offset where the row's graphemes end; columns beyond it give nullopt.
std::optional<ByteOffset> RowIndex::byte_offset(std::size_t row, std::uint64_t col) const {
  if (row >= rows_.size()) return std::nullopt;
  const RowEntry& e = rows_[row];
  if (e.kind() == RunsKind::Empty) return col == 0 ? std::optional(e.start()) : std::nullopt;
  auto all = runs(row);
  if (!all) return std::nullopt;
  ByteOffset offset = e.start();
  std::uint64_t remaining = col;
  if (remaining == 0) return offset;
  for (const GraphemeRun& run : *all) {
    const std::uint64_t w = run.info.cell_width;
    const std::uint64_t take = std::min<std::uint64_t>(w * run.count, remaining);
    // The division rounds down, so a spacer column maps to its wide grapheme: with 3-byte wide
    // graphemes, column 3 gives 3 / 2 = 1 and an offset 3 bytes in.
    offset += (take / w) * run.info.utf8_bytes;
    remaining -= take;
    if (remaining == 0) return offset;
  }
  return std::nullopt;
}

// The inverse of byte_offset. An offset inside a grapheme rounds down to its first column, and the
// offset of the line feed gives the column after the last grapheme: 3 for "abc".
std::optional<std::pair<std::size_t, std::uint64_t>> RowIndex::point_for_offset(
    ByteOffset offset) const {
  // Finds the first row starting after the offset; the one before it is the candidate. None before
  // it means the offset precedes the oldest row kept.
  auto it = std::upper_bound(rows_.begin(), rows_.end(), offset,
                             [](ByteOffset o, const RowEntry& e) { return o < e.start(); });
  if (it == rows_.begin()) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(it - rows_.begin()) - 1;
  const RowEntry& e = rows_[row];
  if (e.kind() == RunsKind::Empty) {
    if (offset != e.start()) kivo::fatal("offset inside an empty flat-storage row");
    return std::pair{row, std::uint64_t{0}};
  }
  auto all = runs(row);
  if (!all) return std::nullopt;
  std::uint64_t a = offset - e.start();
  std::uint64_t col = 0;
  for (const GraphemeRun& run : *all) {
    const std::uint64_t m = std::min<std::uint64_t>(a, std::uint64_t{run.count} * run.info.utf8_bytes);
    col += run.info.cell_width * (m / run.info.utf8_bytes);
    if (a == m) return std::pair{row, col};
    a -= m;
  }
  return std::nullopt;
}

std::optional<CellType> RowIndex::cell_type(std::size_t row, std::uint64_t col) const {
  if (row >= rows_.size()) return std::nullopt;
  const RowEntry& e = rows_[row];
  // Tested before the runs, which don't cover this column: the flagged spacer is no grapheme and
  // has no bytes.
  if (e.leading_wide_spacer() && col + 1 == columns_) return CellType::LeadingWideSpacer;
  if (e.kind() == RunsKind::Uniform) {
    const GraphemeRun r = e.uniform();
    if (r.info.cell_width != 1 && col < std::uint64_t{r.info.cell_width} * r.count) {
      return col % 2 == 0 ? CellType::Wide : CellType::WideSpacer;
    }
    return CellType::Narrow;
  }
  if (e.kind() == RunsKind::NonUniform) {
    auto it = mixed_runs_.find(e.start());
    if (it == mixed_runs_.end()) {
      index_log()->error("Found entry with non-uniform grapheme sizing and no grapheme run information!");
      return std::nullopt;
    }
    std::uint64_t first = 0;
    for (const GraphemeRun& run : it->second) {
      const std::uint64_t span = std::uint64_t{run.info.cell_width} * run.count;
      if (col < first + span) {
        if (run.info.cell_width == 1) return CellType::Narrow;
        // Parity counts from the run's own start: after three narrow cells, a wide run has its
        // first grapheme at columns 3 and 4, so odd column 3 is Wide.
        return (col - first) % 2 == 0 ? CellType::Wide : CellType::WideSpacer;
      }
      first += span;
    }
  }
  // Columns past the last grapheme, and all those of a blank row, count as narrow.
  return CellType::Narrow;
}

ByteOffset RowIndex::truncate(std::size_t n) {
  if (n >= rows_.size()) return end_;
  const ByteOffset offset = rows_[n].start();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(n), rows_.end());
  count_ = n;
  // Keys are row starts, so everything from the cut's offset on belongs to dropped rows. Runs left
  // behind would break the one-to-one match with mixed rows.
  mixed_runs_.erase(mixed_runs_.lower_bound(offset), mixed_runs_.end());
  end_ = offset;
  return offset;
}

ByteOffset RowIndex::truncate_front(std::size_t n) {
  if (n > count_) {
    index_log()->error(
        "should not attempt to truncate more rows than exist in flat storage; have {} rows, "
        "trying to truncate {}",
        count_, n);
    n = count_;
  }
  // Read before popping, while index n still names the first row kept. With all rows dropped there
  // is no such row, and end_ is the answer.
  const ByteOffset offset = n == count_ ? end_ : rows_[n].start();
  // One row per line feed at the scrollback limit: popping is far cheaper than a range erase.
  for (std::size_t i = 0; i < n; ++i) rows_.pop_front();
  count_ -= n;
  if (!mixed_runs_.empty()) mixed_runs_.erase(mixed_runs_.begin(), mixed_runs_.lower_bound(offset));
  return offset;
}

// The tail keeps its absolute offsets, so its entries still refer to the same content bytes.
RowIndex RowIndex::split_off(std::size_t n) {
  RowIndex tail(columns_);
  if (n >= rows_.size()) {
    tail.end_ = end_;
    return tail;
  }
  const ByteOffset offset = rows_[n].start();
  tail.rows_.assign(rows_.begin() + static_cast<std::ptrdiff_t>(n), rows_.end());
  tail.count_ = rows_.size() - n;
  tail.mixed_runs_.insert(mixed_runs_.lower_bound(offset), mixed_runs_.end());
  // Must come before truncate, which pulls this index's end_ back to the cut and erases the rows
  // and runs copied above.
  tail.end_ = end_;
  truncate(n);
  return tail;
}

// Counts elements in use, not the spare capacity of the containers.
std::size_t RowIndex::memory_bytes() const {
  std::size_t bytes = rows_.size() * sizeof(RowEntry);
  for (const auto& [_, runs] : mixed_runs_) bytes += 48 + runs.size() * sizeof(GraphemeRun);
  return bytes;
}

void RowIndex::check_invariants() const {
  using kivo::check_invariant;
  check_invariant(count_ == rows_.size(), "flat storage index: the row count {} is the rows' {}", count_, rows_.size());
  std::size_t mixed = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const RowEntry& e = rows_[r];
    const ByteOffset next = r + 1 < rows_.size() ? rows_[r + 1].start() : end_;
    check_invariant(e.start() < next, "flat storage index: row {} starts before the next row (or the end)", r);
    if (e.kind() == RunsKind::Uniform) {
      check_invariant(e.uniform().count > 0, "flat storage index: uniform row {} has graphemes", r);
    } else if (e.kind() == RunsKind::NonUniform) {
      ++mixed;
      check_invariant(mixed_runs_.contains(e.start()), "flat storage index: mixed row {} has its runs", r);
    }
    std::uint64_t bytes = e.ends_line() ? 1 : 0;
    std::uint64_t width = 0;
    for_each_grapheme(r, [&](std::uint8_t w, std::uint16_t l) {
      bytes += l;
      // Clamped as in rewrap, so that a wide grapheme fits a one-column grid.
      width += std::min<std::uint64_t>(w, columns_);
      return true;
    });
    check_invariant(e.start() + bytes == next, "flat storage index: row {} holds {} bytes, up to the next row", r,
                    bytes);
    check_invariant(width <= columns_, "flat storage index: row {} is {} columns wide, within {}", r, width, columns_);
  }
  // Each mixed row was found in the map, and starts are distinct, so equal counts prove that no
  // runs remain without a row.
  check_invariant(mixed == mixed_runs_.size(), "flat storage index: {} runs kept for {} mixed rows",
                  mixed_runs_.size(), mixed);
}

}  // namespace kivo_terminal::model::grid::flat_storage
