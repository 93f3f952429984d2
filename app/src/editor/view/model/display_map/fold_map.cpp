/*
 * Keeps the buffer's text cut into consecutive pieces, shown or folded, and converts positions by
 * seeking a cursor over the summed extents of both sides. The fold list holds anchors, and the
 * pieces are derived from it: fold and unfold change the list, then hand the touched ranges to
 * rebuild as edits that replace text with itself, the same path that real edits take through
 * apply_edits. Pieces store lengths and no absolute offsets, so those outside the touched regions
 * are reused. Earlier buffer edits have to be applied before folding, unfolding or converting.
 */
#include "editor/view/model/display_map/fold_map.h"

#include <algorithm>

#include "cursor.h"

namespace kivo::editor::display_map {

namespace {

using sum_tree::Pair;

// This struct and the three after it are what cursors measure by: each adds up one side of the
// pieces passed, in characters or in rows and columns. Pair tracks several at once, so a seek by
// one also yields the others.
struct BufferOffset {
  std::uint64_t value = 0;
  void add_summary(const TransformSummary& summary) { value += summary.buffer.chars; }
  auto operator<=>(const BufferOffset&) const = default;
};
struct DisplayOffset {
  std::uint64_t value = 0;
  void add_summary(const TransformSummary& summary) { value += summary.display.chars; }
  auto operator<=>(const DisplayOffset&) const = default;
};
struct BufferPoint {
  Point value;
  void add_summary(const TransformSummary& summary) { value += summary.buffer.lines; }
  auto operator<=>(const BufferPoint&) const = default;
};
struct FoldPoint {
  Point value;
  void add_summary(const TransformSummary& summary) { value += summary.display.lines; }
  auto operator<=>(const FoldPoint&) const = default;
};

// What a fold shows instead of its text: the one character of the placeholder.
TextSummary placeholder_summary() {
  TextSummary summary;
  summary.chars = 1;
  // The placeholder U+2026 takes three bytes in UTF-8 but counts as one character and one column.
  // These numbers have to agree with kFoldPlaceholder, which for_each_row writes.
  summary.bytes = 3;
  summary.lines = Point{0, 1};
  summary.first_line_len = 1;
  summary.rightmost_point = Point{0, 1};
  return summary;
}

Transform isomorphic(const Buffer& buffer, std::uint64_t start, std::uint64_t end) {
  const TextSummary text = buffer.text_summary_for_range(start, end);
  return Transform{{text, text}, false};
}

// The display side comes first, the buffer side second. Line breaks in the range count only on the
// buffer side, so a fold over several rows adds no row to the display.
Transform folded(const Buffer& buffer, std::uint64_t start, std::uint64_t end) {
  return Transform{{placeholder_summary(), buffer.text_summary_for_range(start, end)}, true};
}

// The way from `from` to `to` (to not before from) as a point extent.
Point overshoot(Point from, Point to) {
  // Across rows the target column already counts from its own row's start, so nothing is
  // subtracted from it: from (2, 5) to (4, 3) the extent is (2, 3), while from (2, 5) to (2, 9) it
  // is (0, 4).
  if (to.row == from.row) return Point{0, to.column - from.column};
  return Point{to.row - from.row, to.column};
}

Point as_point(DisplayPoint point) { return Point{point.row, point.column}; }
DisplayPoint as_display(Point point) { return DisplayPoint{point.row, point.column}; }

}  // namespace

// Starts with no folds and a single unfolded piece over the whole text, even when the text is
// empty.
FoldMap::FoldMap(const Buffer& buffer) {
  const TextSummary text = buffer.text_summary();
  transforms_.push(Transform{{text, text}, false});
}

// Binary search over the fold starts, which depends on the order that fold keeps. With starts 3,
// 10 and 20, offset 10 gives index 1; an offset past the last start gives folds_.size(). An anchor
// that fails to resolve ends the search with its error.
Result<std::size_t> FoldMap::first_fold_at(const Buffer& buffer, std::uint64_t offset) const {
  std::size_t low = 0;
  std::size_t high = folds_.size();
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    auto start = buffer.offset_for_anchor(folds_[middle].start);
    if (!start) return std::unexpected(std::move(start.error()));
    if (*start < offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

Result<void> FoldMap::apply_edits(const Buffer& buffer, std::span<const BufferEdit> edits) {
  if (edits.empty()) return {};
  return rebuild(buffer, edits);
}

// Old ranges are matched against the current pieces, while new ranges and fold anchors refer to
// the buffer as it is now; delta bridges the two. The edits have to ascend by start, since the
// cursor only moves forward.
Result<void> FoldMap::rebuild(const Buffer& buffer, std::span<const BufferEdit> edits) {
  // One edit inside one unfolded piece that no fold reaches: the general pass below would
  // give the same pieces with that one measured again, so it is measured again in place.
  if (edits.size() == 1 && edits[0].old_range.end >= edits[0].old_range.start &&
      edits[0].new_range.start == edits[0].old_range.start && edits[0].new_range.end >= edits[0].new_range.start) {
    const BufferEdit& edit = edits[0];
    auto cursor = transforms_.cursor<BufferOffset>();
    cursor.seek(BufferOffset{edit.old_range.start}, Bias::Left);
    const Transform* piece = cursor.item();
    const std::uint64_t region_start = cursor.position().value;
    // An empty piece is left to the general pass, as update_item finds its piece by an offset
    // within it.
    if (piece != nullptr && !piece->folded && piece->extent.buffer.chars > 0) {
      const std::uint64_t old_end = region_start + piece->extent.buffer.chars;
      cursor.next();
      // An edit that ends exactly where the piece ends also touches the next piece, unless there
      // is none.
      const bool one_piece = edit.old_range.end < old_end || (edit.old_range.end == old_end && cursor.item() == nullptr);
      const std::int64_t delta = static_cast<std::int64_t>(edit.new_range.end - edit.new_range.start) -
                                 static_cast<std::int64_t>(edit.old_range.end - edit.old_range.start);
      const std::uint64_t new_start = region_start;
      // For a piece over 0 to 10 and 3 characters inserted at 4, delta is 3 and the piece now ends
      // at 13.
      const std::int64_t new_end = static_cast<std::int64_t>(new_start + (old_end - region_start)) + delta;
      // A piece that the edit empties has to disappear, which only the general pass can do.
      if (one_piece && new_end > static_cast<std::int64_t>(new_start)) {
        auto first = first_fold_at(buffer, new_start);
        if (!first) return std::unexpected(std::move(first.error()));
        bool reached = false;
        // Starts ascend, so the first fold that resolves decides for the later ones too.
        for (std::size_t index = *first; index < folds_.size(); ++index) {
          auto start = buffer.offset_for_anchor(folds_[index].start);
          auto end = buffer.offset_for_anchor(folds_[index].end);
          if (!start || !end) continue;
          reached = *start < static_cast<std::uint64_t>(new_end);
          break;
        }
        if (!reached) {
          const Transform measured = isomorphic(buffer, new_start, static_cast<std::uint64_t>(new_end));
          // One past the start names this piece and not the one that ends where it starts.
          transforms_.update_item<BufferOffset>(BufferOffset{region_start + 1},
                                                [&](Transform& transform) { transform = measured; });
          return {};
        }
      }
    }
  }
  sum_tree::Tree<Transform> rebuilt;
  auto cursor = transforms_.cursor<BufferOffset>();
  cursor.seek(BufferOffset{0}, Bias::Right);
  // The end of the old region: the end of the piece that holds `offset`.
  const auto region_end = [&](std::uint64_t offset) {
    // Moves the shared cursor beyond that piece, so slice and suffix won't copy it afterwards. The
    // offset may not lie before the cursor.
    cursor.seek_forward(BufferOffset{offset}, Bias::Right);
    if (cursor.item() != nullptr) cursor.next();
    return cursor.position().value;
  };
  std::size_t next = 0;
  while (next < edits.size()) {
    const BufferEdit& edit = edits[next++];
    // Copies the pieces before the edit unchanged and stops at the piece where the region begins.
    rebuilt.append(cursor.slice(BufferOffset{edit.old_range.start}, Bias::Left));
    const std::uint64_t region_start = cursor.position().value;
    std::uint64_t old_end = region_end(edit.old_range.end);
    std::int64_t delta = static_cast<std::int64_t>(edit.new_range.end - edit.new_range.start) -
                         static_cast<std::int64_t>(edit.old_range.end - edit.old_range.start);
    // An edit that starts inside the region or at its end joins it, because the cursor has already
    // passed those pieces and can't go back for them.
    while (next < edits.size() && edits[next].old_range.start <= old_end) {
      const BufferEdit& merged = edits[next++];
      delta += static_cast<std::int64_t>(merged.new_range.end - merged.new_range.start) -
               static_cast<std::int64_t>(merged.old_range.end - merged.old_range.start);
      // Asked only beyond old_end: the cursor already stands there, and asking for old_end itself
      // would take in one more piece.
      if (merged.old_range.end > old_end) old_end = region_end(merged.old_range.end);
    }
    // The text between the region's start and the edit is unchanged, so its length is the same
    // before and after. With the region at 20 and the edit at 24 before and 27 after, the region
    // now starts at 27 - 4 = 23.
    const std::uint64_t new_start = edit.new_range.start - (edit.old_range.start - region_start);
    std::uint64_t new_end =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(new_start + (old_end - region_start)) + delta);

    auto first = first_fold_at(buffer, new_start);
    if (!first) return std::unexpected(std::move(first.error()));
    std::size_t index = *first;
    const auto resolve = [&](std::size_t i) -> std::optional<CharRange> {
      auto start = buffer.offset_for_anchor(folds_[i].start);
      auto end = buffer.offset_for_anchor(folds_[i].end);
      if (!start || !end) return std::nullopt;
      // After edits an end can resolve before its start; such a fold counts as empty.
      return CharRange{*start, std::max(*start, *end)};
    };
    while (index < folds_.size()) {
      const auto current = resolve(index++);
      if (!current) continue;
      // A fold that starts exactly at the region's end is left to the pieces after it.
      if (current->start >= new_end) break;
      // The characters placed so far are also the present buffer offset where the next piece has
      // to start, so no text is skipped or repeated.
      const std::uint64_t built = rebuilt.summary().buffer.chars;
      // Anchors of folds that overlap an earlier one can resolve before what is built.
      std::uint64_t fold_start = std::max(current->start, built);
      std::uint64_t fold_end = std::max(current->end, fold_start);
      while (index < folds_.size()) {
        const auto following = resolve(index);
        if (!following) {
          ++index;
          continue;
        }
        // Folds that overlap or just touch share one placeholder: 3 to 8 and 8 to 12 give a single
        // piece over 3 to 12.
        if (following->start > fold_end) break;
        fold_end = std::max(fold_end, following->end);
        ++index;
      }
      if (fold_start > built) rebuilt.push(isomorphic(buffer, built, fold_start));
      // An empty fold gets no piece and shows no placeholder, though it stays in folds_.
      if (fold_end > fold_start) rebuilt.push(folded(buffer, fold_start, fold_end));
      // A fold reaching past the region takes the old pieces it covers into the region.
      if (fold_end > new_end) {
        const std::int64_t shift = static_cast<std::int64_t>(new_end) - static_cast<std::int64_t>(old_end);
        old_end = region_end(static_cast<std::uint64_t>(static_cast<std::int64_t>(fold_end) - shift));
        new_end = static_cast<std::uint64_t>(static_cast<std::int64_t>(old_end) + shift);
      }
    }
    const std::uint64_t built = rebuilt.summary().buffer.chars;
    // The shown text after the last fold. Nothing is added when a fold reaches the region's end or
    // when the region has become empty.
    if (built < new_end) rebuilt.push(isomorphic(buffer, built, new_end));
  }
  // With no edits this carries over the whole text, which is what unfold gets when no fold
  // matches.
  rebuilt.append(cursor.suffix());
  transforms_ = std::move(rebuilt);
  return {};
}

Result<void> FoldMap::fold(const Buffer& buffer, std::span<const PointRange> ranges) {
  std::vector<BufferEdit> edits;
  for (const PointRange& range : ranges) {
    auto start = buffer.offset_for_point(range.start);
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = buffer.offset_for_point(range.end);
    if (!end) return std::unexpected(std::move(end.error()));
    // A range given backwards folds the same text.
    if (*end < *start) std::swap(*start, *end);
    // Both ranges are equal because the text stays and only its pieces are cut anew, so delta is 0
    // in rebuild.
    edits.push_back(BufferEdit{{*start, *end}, {*start, *end}});
    // The anchors lean inwards, the start to the right and the end to the left, so text typed at
    // either edge stays outside the fold.
    auto start_anchor = buffer.anchor_at(*start, Bias::Right);
    if (!start_anchor) return std::unexpected(std::move(start_anchor.error()));
    auto end_anchor = buffer.anchor_at(*end, Bias::Left);
    if (!end_anchor) return std::unexpected(std::move(end_anchor.error()));
    // Starts ascending; for equal starts the longer fold first.
    auto at = std::find_if(folds_.begin(), folds_.end(), [&](const Fold& fold) {
      const auto fold_start = buffer.offset_for_anchor(fold.start);
      const auto fold_end = buffer.offset_for_anchor(fold.end);
      if (!fold_start || !fold_end) return false;
      // first_fold_at and the fold loop in rebuild depend on this order. A range equal to an
      // existing fold goes after it, and both stay in the list.
      return *fold_start > *start || (*fold_start == *start && *fold_end < *end);
    });
    folds_.insert(at, Fold{std::move(*start_anchor), std::move(*end_anchor)});
  }
  std::sort(edits.begin(), edits.end(), [](const BufferEdit& a, const BufferEdit& b) {
    if (a.old_range.start != b.old_range.start) return a.old_range.start < b.old_range.start;
    return a.old_range.end > b.old_range.end;
  });
  // Overlapping edits are one region.
  std::vector<BufferEdit> merged;
  for (const BufferEdit& edit : edits) {
    if (!merged.empty() && edit.old_range.start <= merged.back().old_range.end) {
      // The edits are sorted by start, so only the last merged one can meet the next: 3 to 8
      // followed by 5 to 12 becomes 3 to 12. Both ends move together to keep the length change at
      // 0.
      merged.back().old_range.end = merged.back().new_range.end = std::max(merged.back().old_range.end, edit.old_range.end);
    } else {
      merged.push_back(edit);
    }
  }
  return rebuild(buffer, merged);
}

Result<void> FoldMap::unfold(const Buffer& buffer, std::span<const PointRange> ranges) {
  std::vector<BufferEdit> edits;
  for (const PointRange& range : ranges) {
    auto start = buffer.offset_for_point(range.start);
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = buffer.offset_for_point(range.end);
    if (!end) return std::unexpected(std::move(end.error()));
    std::erase_if(folds_, [&](const Fold& fold) {
      const auto fold_start = buffer.offset_for_anchor(fold.start);
      const auto fold_end = buffer.offset_for_anchor(fold.end);
      if (!fold_start || !fold_end) return true;
      // Touching is enough: for a fold over 4 to 9, an empty range at 9 fails both tests, so the
      // fold goes.
      if (*fold_start > *end || *fold_end < *start) return false;
      // The edit spans the whole fold and not just the given range, since all of its text has to
      // be shown again.
      edits.push_back(BufferEdit{{*fold_start, *fold_end}, {*fold_start, *fold_end}});
      return true;
    });
  }
  // Folds were gathered range by range, while rebuild needs ascending starts. Overlapping edits
  // may remain, as rebuild joins them itself.
  std::sort(edits.begin(), edits.end(),
            [](const BufferEdit& a, const BufferEdit& b) { return a.old_range.start < b.old_range.start; });
  return rebuild(buffer, edits);
}

Result<std::uint64_t> FoldMap::to_display_offset(const Buffer& buffer, DisplayPoint point) const {
  auto cursor = transforms_.cursor<Pair<FoldPoint, Pair<DisplayOffset, Pair<BufferPoint, BufferOffset>>>>();
  cursor.seek(FoldPoint{as_point(point)}, Bias::Right);
  const Point start = cursor.position().first.value;
  const std::uint64_t display_start = cursor.position().second.first.value;
  const Point past = overshoot(start, as_point(point));
  // This also covers the start of a fold. A placeholder is one column wide, so a point with
  // something left over lies in an unfolded piece or past the end.
  if (past == Point{}) return display_start;
  const Transform* transform = cursor.item();
  if (transform == nullptr) {
    return std::unexpected("display point (" + std::to_string(point.row) + ", " + std::to_string(point.column) +
                           ") is out of range");
  }
  const Point buffer_start = cursor.position().second.second.first.value;
  const std::uint64_t buffer_offset = cursor.position().second.second.second.value;
  // Inside an unfolded piece both sides advance alike, so the distance can be measured in the
  // buffer. With characters 3 to 10 of the first row folded, column 6 falls in the piece that
  // starts at display offset 4 and buffer offset 10; the buffer offset is 12 and the result 4 + 2
  // = 6.
  auto offset = buffer.offset_for_point(buffer_start + past);
  if (!offset) return std::unexpected(std::move(offset.error()));
  return display_start + (*offset - buffer_offset);
}

// The column of a placeholder gives the fold's start. There is no check against the end of the
// text: a point past it is carried on beyond the last piece, so callers have to clamp first, as
// DisplayMap does.
Point FoldMap::to_buffer_point(DisplayPoint point) const {
  auto cursor = transforms_.cursor<Pair<FoldPoint, BufferPoint>>();
  cursor.seek(FoldPoint{as_point(point)}, Bias::Right);
  return cursor.position().second.value + overshoot(cursor.position().first.value, as_point(point));
}

// With characters 3 to 10 of a row folded, column 7 gives 3 for Left and 4 for Right. Column 10 is
// already past the fold and gives 4 under either bias.
DisplayPoint FoldMap::to_fold_point(Point point, Bias bias) const {
  auto cursor = transforms_.cursor<Pair<BufferPoint, FoldPoint>>();
  cursor.seek(BufferPoint{point}, Bias::Right);
  const Point buffer_start = cursor.position().first.value;
  const Point fold_start = cursor.position().second.value;
  const Transform* transform = cursor.item();
  if (transform != nullptr && transform->folded && point != buffer_start) {
    return as_display(bias == Bias::Left ? fold_start : fold_start + transform->extent.display.lines);
  }
  return as_display(fold_start + overshoot(buffer_start, point));
}

bool FoldMap::is_line_folded(std::uint32_t row) const {
  auto cursor = transforms_.cursor<FoldPoint>();
  cursor.seek(FoldPoint{Point{row, 0}}, Bias::Right);
  while (const Transform* transform = cursor.item()) {
    if (transform->folded) return true;
    // A piece that ends on this row may be followed by a fold on the same row, so the walk goes on
    // until a piece runs into a later row.
    if ((cursor.position().value + transform->extent.display.lines).row > row) return false;
    cursor.next();
  }
  return false;
}

// The tree's own summary already holds the total display extent, so no seek is needed.
DisplayPoint FoldMap::max_point() const { return as_display(transforms_.summary().display.lines); }

std::u32string FoldMap::row_chars(const Buffer& buffer, std::uint32_t row) const {
  std::u32string chars;
  for_each_row(buffer, row, row + 1, [&](std::u32string_view shown) { chars.assign(shown); });
  return chars;
}

// Calls emit exactly once for each row from start up to end, however short the text is. The rows
// share one string, so a view holds only during its call.
void FoldMap::for_each_row(const Buffer& buffer, std::uint32_t start, std::uint32_t end,
                           const std::function<void(std::u32string_view)>& emit) const {
  if (start >= end) return;
  std::u32string chars;
  std::uint32_t row = start;
  // Rows past the text are empty.
  auto finish = [&] {
    // The last row of the text has no line break to send it out, so it goes out here.
    emit(chars);
    chars.clear();
    while (++row < end) emit(chars);
  };
  auto cursor = transforms_.cursor<Pair<FoldPoint, BufferOffset>>();
  cursor.seek(FoldPoint{Point{start, 0}}, Bias::Right);
  bool first_piece = true;
  while (const Transform* transform = cursor.item()) {
    const Point piece_start = cursor.position().first.value;
    if (piece_start.row > row) break;
    if (transform->folded) {
      // Line breaks inside the fold are not read, so the rows it covers come out as one.
      chars.push_back(kFoldPlaceholder);
    } else {
      std::uint64_t from = cursor.position().second.value;
      const std::uint64_t to = from + transform->extent.buffer.chars;
      // The first piece may begin on an earlier row: skip to the start row inside it.
      if (first_piece && piece_start.row < row) {
        // Only the first piece needs this, as later ones begin on the row being built.
        auto row_start = buffer.offset_for_point(to_buffer_point(DisplayPoint{row, 0}));
        if (!row_start) break;
        from = *row_start;
      }
      auto text = buffer.chars_at(from);
      for (std::uint64_t i = from; i < to; ++i) {
        auto c = text.next_char();
        if (!c) return finish();
        if (*c != U'\n') {
          chars.push_back(*c);
          continue;
        }
        emit(chars);
        chars.clear();
        // Returns without finish, which would emit one row too many.
        if (++row == end) return;
      }
    }
    first_piece = false;
    cursor.next();
  }
  finish();
}

}  // namespace kivo::editor::display_map
