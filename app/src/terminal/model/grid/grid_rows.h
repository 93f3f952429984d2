// The rows of a grid as the analysers read them: find, secret detection, output filtering, links
// and grapheme walks take a GridRows, not the grid, so they see the stored rows, their wrapping
// and how far output has reached, and nothing of the screen's cursor, modes or printing.
// GridHandler implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "model/grid/flat_storage/flat_storage.h"
#include "model/grid/row.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::grid::Row;

// A row read from either store: borrowed from the row buffer or materialised from flat storage.
class RowRef {
 public:
  RowRef() = default;
  explicit RowRef(const Row* borrowed) : borrowed_(borrowed) {}
  explicit RowRef(Row owned) : owned_(std::move(owned)) {}
  explicit operator bool() const { return borrowed_ != nullptr || owned_.has_value(); }
  const Row& operator*() const { return borrowed_ ? *borrowed_ : *owned_; }
  const Row* operator->() const { return &**this; }

 private:
  const Row* borrowed_ = nullptr;
  std::optional<Row> owned_;
};

class GridRows {
 public:
  virtual ~GridRows() = default;

  // Rows are numbered from the oldest stored row; history rows come first.
  virtual std::uint64_t total_rows() const = 0;
  virtual std::uint64_t history_size() const = 0;
  virtual std::uint64_t columns() const = 0;
  // Empty past the last row.
  virtual RowRef row(std::uint64_t r) const = 0;
  virtual bool row_wraps(std::uint64_t r) const = 0;
  // Holds the history rows while they are flat (history_size() equals its row count).
  virtual const kivo_terminal::model::grid::flat_storage::FlatStorage& flat_storage() const = 0;
  // The last row output has reached (needs at least one row).
  virtual std::uint64_t last_written_row() const = 0;
  // The row output goes on in while it still arrives (the cursor's); absent once finished.
  virtual std::optional<std::uint64_t> open_row() const = 0;
  // The first row from `from` to `last` that is not quiet (a logical line of its own holding none
  // of the bytes a built-in secret needs), or last + 1. Rows read from flat storage are never quiet.
  virtual std::uint64_t first_unquiet_row(std::uint64_t from, std::uint64_t last) const = 0;

 protected:
  GridRows() = default;
  GridRows(const GridRows&) = default;
  GridRows& operator=(const GridRows&) = default;
};

}  // namespace kivo::terminal::model::grid
