// Folds: buffer ranges shown as one placeholder character. The fold map keeps the whole text
// as a sum tree of pieces, each either shown as it is (isomorphic) or folded, with the text
// summary of both sides, so buffer and fold coordinates convert by one seek.
//
// Fold coordinates are the rows and columns of the text after folding, before tabs expand.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/view/model/buffer/buffer.h"

namespace kivo::editor::display_map {

using buffer::Anchor;
using buffer::Bias;
using buffer::Buffer;
using buffer::CharRange;
using buffer::Point;
using buffer::Result;
using buffer::TextSummary;

// A row and a column after folding (and, in the display map, after tab expansion).
struct DisplayPoint {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  auto operator<=>(const DisplayPoint&) const = default;
};

// One change of the buffer text: `old_range` before it, `new_range` after it.
struct BufferEdit {
  CharRange old_range;
  CharRange new_range;
};

struct PointRange {
  Point start;
  Point end;
};

struct TransformSummary {
  TextSummary display;
  TextSummary buffer;
  TransformSummary& operator+=(const TransformSummary& other) {
    display += other.display;
    buffer += other.buffer;
    return *this;
  }
};

struct Transform {
  using Summary = TransformSummary;
  TransformSummary extent;
  bool folded = false;
  TransformSummary summary() const { return extent; }
};

struct Fold {
  Anchor start;
  Anchor end;
};

// The placeholder a fold shows.
inline constexpr char32_t kFoldPlaceholder = U'\u2026';

class FoldMap {
 public:
  explicit FoldMap(const Buffer& buffer);

  // Rebuilds the pieces the edits reach; edits ascend by old start.
  Result<void> apply_edits(const Buffer& buffer, std::span<const BufferEdit> edits);
  Result<void> fold(const Buffer& buffer, std::span<const PointRange> ranges);
  // Removes every fold that meets one of the ranges, edges included; ranges ascend.
  Result<void> unfold(const Buffer& buffer, std::span<const PointRange> ranges);

  Result<std::uint64_t> to_display_offset(const Buffer& buffer, DisplayPoint point) const;
  Point to_buffer_point(DisplayPoint point) const;
  // A point inside a fold goes to the fold's start (Left) or its end (Right).
  DisplayPoint to_fold_point(Point point, Bias bias) const;
  bool is_line_folded(std::uint32_t row) const;
  DisplayPoint max_point() const;
  // The characters of a fold row, the placeholder standing for each fold.
  std::u32string row_chars(const Buffer& buffer, std::uint32_t row) const;
  // The same for each row from `start` up to `end`, in order: one walk over the pieces where a
  // call per row would seek the trees again for every row.
  void for_each_row(const Buffer& buffer, std::uint32_t start, std::uint32_t end,
                    const std::function<void(std::u32string_view)>& row) const;

  const std::vector<Fold>& folds() const { return folds_; }
  const sum_tree::Tree<Transform>& transforms() const { return transforms_; }

 private:
  Result<void> rebuild(const Buffer& buffer, std::span<const BufferEdit> edits);
  // The index of the first fold whose start is not before the offset.
  Result<std::size_t> first_fold_at(const Buffer& buffer, std::uint64_t offset) const;

  sum_tree::Tree<Transform> transforms_;
  std::vector<Fold> folds_;
};

}  // namespace kivo::editor::display_map
