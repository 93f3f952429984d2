// The row index of flat storage: where each stored row starts in the content and how its
// graphemes are sized.
//
// A row entry is 12 bytes: its start offset (48 bits), two flags and its kind, and, for the usual
// row whose graphemes all share one size, that single run inline. Rows with mixed sizes keep their
// runs in a side map keyed by row start. Rewrapping to a new width rebuilds only this index: the
// content's byte offsets never move.
//
// Invariants: rows start at strictly increasing offsets, and each row's bytes (its graphemes', and
// the line feed of a row that ends its line) reach exactly to the next row's start, the last
// row's to end(); a row's graphemes fit in `columns` (a wide one counts one column in a grid of
// one); a uniform row has graphemes; the side map holds the runs of exactly the mixed rows.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "model/grid/flat_storage/content.h"
#include "model/grid/row.h"

namespace kivo_terminal::model::grid::flat_storage {

struct GraphemeInfo {
  std::uint8_t cell_width = 1;
  std::uint16_t utf8_bytes = 1;
  friend bool operator==(const GraphemeInfo&, const GraphemeInfo&) = default;
};

struct GraphemeRun {
  std::uint16_t count = 0;
  GraphemeInfo info;
  friend bool operator==(const GraphemeRun&, const GraphemeRun&) = default;
};

enum class RunsKind : std::uint8_t { Empty = 0, Uniform = 1, NonUniform = 2 };

class RowEntry {
 public:
  RowEntry() = default;
  RowEntry(ByteOffset start, RunsKind kind, bool ends_line, bool leading_wide_spacer,
           GraphemeRun uniform);

  ByteOffset start() const {
    return (static_cast<ByteOffset>(hi_ & 0xFFFF) << 32) | lo_;
  }
  RunsKind kind() const { return static_cast<RunsKind>((hi_ >> 16) & 3); }
  bool ends_line() const { return hi_ & (1u << 18); }
  bool leading_wide_spacer() const { return hi_ & (1u << 19); }
  GraphemeRun uniform() const;

 private:
  std::uint32_t lo_ = 0;
  std::uint32_t hi_ = 0;   // start bits 32-47, kind, ends_line, leading_wide_spacer
  std::uint32_t run_ = 0;  // count (16) | cell_width - 1 (1) | utf8_bytes (10)
};
static_assert(sizeof(RowEntry) == 12, "row entries dominate the cost of stored ASCII rows");

// A row on its way into the index.
struct PendingRow {
  std::vector<GraphemeRun> runs;
  std::uint64_t bytes = 0;
  bool ends_line = false;
  bool leading_wide_spacer = false;

  void add(GraphemeInfo info);  // merges with the last run of the same info
  void add_many(GraphemeInfo info, std::uint16_t count);
  void clear() { runs.clear(); bytes = 0; ends_line = false; leading_wide_spacer = false; }
};

class RowIndex {
 public:
  explicit RowIndex(std::uint64_t columns = 1) : columns_(columns) {}

  std::size_t row_count() const { return count_; }
  std::uint64_t columns() const { return columns_; }
  ByteOffset end() const { return end_; }
  void set_end(ByteOffset end) { end_ = end; }
  const RowEntry& entry(std::size_t row) const { return rows_[row]; }

  // Appends a row; a row of no bytes is not appended.
  void push(const PendingRow& row);
  // Appends a row of one run of graphemes and `bytes` bytes (> 0), line feed included.
  void push_uniform(GraphemeRun run, std::uint64_t bytes, bool ends_line) {
    rows_.emplace_back(end_, run.count == 0 ? RunsKind::Empty : RunsKind::Uniform, ends_line, false, run);
    ++count_;
    end_ += bytes;
  }

  // The runs of a row; nullopt when a mixed row's runs are missing.
  std::optional<std::vector<GraphemeRun>> runs(std::size_t row) const;
  // Calls f(width, bytes) for each grapheme of the row, stopping early when f returns false.
  template <typename F>
  bool for_each_grapheme(std::size_t row, F&& f) const;

  RowIndex rewrap(std::uint64_t columns) const;
  std::optional<ByteOffset> byte_offset(std::size_t row, std::uint64_t col) const;
  std::optional<std::pair<std::size_t, std::uint64_t>> point_for_offset(ByteOffset offset) const;
  std::optional<CellType> cell_type(std::size_t row, std::uint64_t col) const;

  // Keeps the first n rows; answers the offset where the dropped part started.
  ByteOffset truncate(std::size_t n);
  // Drops the first n rows (all when n exceeds the count, with an error record); answers the
  // new first offset.
  ByteOffset truncate_front(std::size_t n);

  // Moves rows from index n on into a new index (this one keeps n rows).
  RowIndex split_off(std::size_t n);

  std::size_t memory_bytes() const;

  // Stops the program (kivo::fatal) naming the first broken invariant.
  void check_invariants() const;

 private:
  std::deque<RowEntry> rows_;
  // rows_.size(), kept apart: the count is read several times per printed line, and a deque
  // works it out from its block pointers each time.
  std::size_t count_ = 0;
  std::uint64_t columns_;
  ByteOffset end_ = 0;
  std::map<ByteOffset, std::vector<GraphemeRun>> mixed_runs_;
};

template <typename F>
bool RowIndex::for_each_grapheme(std::size_t row, F&& f) const {
  const RowEntry& e = rows_[row];
  if (e.kind() == RunsKind::Empty) return true;
  if (e.kind() == RunsKind::Uniform) {
    const GraphemeRun r = e.uniform();
    for (std::uint16_t i = 0; i < r.count; ++i) {
      if (!f(r.info.cell_width, r.info.utf8_bytes)) return true;
    }
    return true;
  }
  auto it = mixed_runs_.find(e.start());
  if (it == mixed_runs_.end()) return false;
  for (const GraphemeRun& r : it->second) {
    for (std::uint16_t i = 0; i < r.count; ++i) {
      if (!f(r.info.cell_width, r.info.utf8_bytes)) return true;
    }
  }
  return true;
}

}  // namespace kivo_terminal::model::grid::flat_storage
