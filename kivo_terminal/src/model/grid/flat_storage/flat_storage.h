// Flat storage: old grid rows kept as text with style runs.
//
// Rows pushed here lose their cells: the graphemes go to `Content`, their sizes to the
// `RowIndex`, and colours and style flags to two run maps keyed by byte offset that grow only
// where a style changes. A plain ASCII row costs its text, one line-feed byte and one 12-byte
// index entry; blank tails cost nothing. `RowIterator` materialises rows again, reusing one row.
//
// Structural flags are rebuilt on the way out: WIDE/WIDE_SPACER from the grapheme width, WRAPPED
// from a row that does not end its line, LEADING_WIDE_SPACER from the entry's flag. CURSOR_MARK
// is not kept.
//
// Invariants, besides those of the content, the index and the run maps: the index and the content
// end at the same byte, and every stored row's bytes are still in the content, each grapheme
// within one chunk; the mark, when set, lies in a stored row. check_invariants() checks them all;
// debug builds run it after truncating and rewrapping. A pushed row is not checked: its plain
// prefix is trusted for styles only, and characters are range-checked as they are copied.
//
// Not thread-safe: owned by one grid, under the terminal model's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "model/grid/flat_storage/content.h"
#include "model/grid/flat_storage/index.h"
#include "model/grid/row.h"

namespace kivo_terminal::model::grid::flat_storage {

// Values by byte: an entry (k, v) covers the bytes after the previous key up to and including k;
// bytes after the last key have `current`. Keys only grow, so a deque keeps them sorted.
// Invariant: keys strictly increase.
template <typename V>
class RunMap {
 public:
  explicit RunMap(V initial) : current_(initial) {}

  const V& current() const { return current_; }

  // The value changes to `value` at byte `at`.
  void change_at(ByteOffset at, V value) {
    // With the last key at at - 1 already, the old value is recorded up to there.
    if (at > 0 && (runs_.empty() || runs_.back().first < at - 1)) runs_.emplace_back(at - 1, current_);
    current_ = value;
  }

  const V& at(ByteOffset b) const {
    auto it = std::lower_bound(runs_.begin(), runs_.end(), b,
                               [](const auto& e, ByteOffset o) { return e.first < o; });
    return it == runs_.end() ? current_ : it->second;
  }

  // Removes the entries at or after `offset`; the run that contained it becomes current.
  void truncate(ByteOffset offset) {
    auto it = std::lower_bound(runs_.begin(), runs_.end(), offset,
                               [](const auto& e, ByteOffset o) { return e.first < o; });
    if (it == runs_.end()) return;
    current_ = it->second;
    runs_.erase(it, runs_.end());
  }

  void truncate_front(ByteOffset offset) {
    // Called once per dropped row, usually with nothing or one run to drop.
    while (!runs_.empty() && runs_.front().first < offset) runs_.pop_front();
  }

  std::size_t size() const { return runs_.size(); }

  // `what` names the map in the message.
  void check_invariants(std::string_view what) const {
    for (std::size_t i = 1; i < runs_.size(); ++i) {
      kivo::check_invariant(runs_[i - 1].first < runs_[i].first, "flat storage {}: keys strictly increase (entry {})",
                            what, i);
    }
  }

 private:
  std::deque<std::pair<ByteOffset, V>> runs_;
  V current_;
};

struct Style {
  std::uint16_t flags = 0;
  std::uint32_t bg_bits = 0;  // as in Cell
  friend bool operator==(const Style&, const Style&) = default;
};

class RowIterator;

class FlatStorage {
 public:
  FlatStorage(std::optional<std::uint64_t> max_rows, std::uint64_t columns);

  // Appends rows, oldest first.
  template <typename It>
  void push_rows(It first, It last) {
    for (; first != last; ++first) push_row(*first);
  }
  void push_row(const Row& row);

  void truncate(std::size_t n);
  void truncate_front(std::size_t n);
  // Drops the oldest rows beyond `max_rows`.
  void apply_row_limit();

  std::size_t row_count() const { return index_.row_count(); }
  std::optional<std::uint64_t> max_rows() const { return max_rows_; }
  // Takes effect at the next apply_row_limit.
  void set_max_rows(std::optional<std::uint64_t> rows) { max_rows_ = rows; }
  std::uint64_t columns() const { return columns_; }
  std::uint64_t truncated_rows() const { return truncated_rows_; }

  // Rewraps the stored rows to `columns`; only the index changes.
  void set_columns(std::uint64_t columns);

  const RowIndex& index() const { return index_; }
  const Content& content() const { return content_; }
  std::optional<std::pair<ByteOffset, std::uint8_t>> mark() const { return mark_; }

  // Row `r` materialised; nullopt when out of range.
  std::optional<Row> row(std::size_t r) const;
  // Moves rows from index `n` on out, materialised, oldest first; this storage keeps n rows.
  std::vector<Row> split_off_rows(std::size_t n);

  // Calls f(column, bytes) for each stored grapheme of row `r`, left to right, without building
  // cells: text readers (search, secret scans) take the stored text as it is.
  template <typename F>
  void for_each_grapheme_text(std::size_t r, F&& f) const {
    ByteOffset o = index_.entry(r).start();
    std::uint64_t col = 0;
    ByteOffset base = 0;
    std::string_view chunk;
    index_.for_each_grapheme(r, [&](std::uint8_t w, std::uint16_t l) {
      if (o < base || o + l > base + chunk.size()) std::tie(base, chunk) = content_.chunk_at(o);
      f(col, chunk.substr(o - base, l));
      col += w;
      o += l;
      return true;
    });
  }

  // Bytes held: content chunks, index entries and run maps.
  std::size_t memory_bytes() const;

  // Stops the program (kivo::fatal) naming the first broken invariant.
  void check_invariants() const;

 private:
  friend class RowIterator;

  std::optional<std::uint64_t> max_rows_;
  RowIndex index_;
  RunMap<Style> style_runs_{Style{}};
  std::optional<std::pair<ByteOffset, std::uint8_t>> mark_;
  RunMap<std::uint32_t> fg_runs_{0};
  Content content_;
  std::uint64_t columns_;
  std::uint64_t truncated_rows_ = 0;
  PendingRow pending_;  // reused by push_row, so a push allocates nothing per row
};

// Walks stored rows from `first_row`, handing out one reused row.
class RowIterator {
 public:
  RowIterator(const FlatStorage& storage, std::size_t first_row);

  // The next row, valid until the next call; nullptr after the last row.
  const Row* next();

 private:
  const FlatStorage& storage_;
  std::size_t next_row_;
  Row row_;
};

}  // namespace kivo_terminal::model::grid::flat_storage
