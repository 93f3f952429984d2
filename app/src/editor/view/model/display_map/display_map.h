// What the editor shows of a buffer: folds collapse to one placeholder character and tabs
// expand to the next tab stop. Every position layout, painting, movement and scrolling use is a
// display point that this map converts to and from buffer positions.
//
// The fold map follows the buffer by version: a read finds the edits the map has not seen yet
// and rebuilds the pieces they reach, so a conversion right after an edit, before the edit's
// event is delivered, still sees the present text.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/handles.h"
#include "editor/view/model/display_map/fold_map.h"

namespace kivoui::core {
template <class T>
class ModelContext;
}

namespace kivo::editor::display_map {

using buffer::VersionVector;

enum class DisplayMapEvent : std::uint8_t { Folded, Unfolded };

class DisplayMap {
 public:
  // Refuses a tab size of 0: every tab stop would be the same column.
  static Result<std::uint64_t> checked_tab_size(std::uint64_t tab_size);

  // A map over the buffer with no folds; follows the buffer's edits when `subscribe` is set.
  static DisplayMap create(kivoui::core::ModelHandle<Buffer> buffer, std::uint64_t tab_size, bool subscribe,
                           kivoui::core::ModelContext<DisplayMap>& cx);
  // Starts over without folds, keeping the model and its subscription.
  Result<void> reset(std::uint64_t tab_size, kivoui::core::ModelContext<DisplayMap>& cx);
  Result<void> set_tab_size(std::uint64_t tab_size);

  Result<void> fold(std::span<const PointRange> ranges, kivoui::core::ModelContext<DisplayMap>& cx);
  Result<void> unfold(std::span<const PointRange> ranges, kivoui::core::ModelContext<DisplayMap>& cx);

  // Conversions; `buffer` is the buffer this map is over.
  DisplayPoint to_display_point(const Buffer& buffer, Point point, Bias bias = Bias::Left) const;
  // A column inside a tab goes to the tab (Left) or past it (Right).
  Point to_buffer_point(const Buffer& buffer, DisplayPoint point, Bias bias = Bias::Left) const;
  Result<std::uint64_t> to_buffer_offset(const Buffer& buffer, DisplayPoint point, Bias bias = Bias::Left) const;
  Result<DisplayPoint> offset_to_display_point(const Buffer& buffer, std::uint64_t offset) const;
  Result<Anchor> anchor_before(const Buffer& buffer, DisplayPoint point) const;
  Result<Anchor> anchor_after(const Buffer& buffer, DisplayPoint point, Bias bias) const;
  // The display point of an anchor of the buffer.
  Result<DisplayPoint> anchor_display_point(const Buffer& buffer, const Anchor& anchor) const;
  DisplayPoint max_point(const Buffer& buffer) const;
  // A display row as shown: the fold placeholder for each fold, every tab as spaces.
  std::u32string row_chars(const Buffer& buffer, std::uint32_t row) const;
  // The same for each row from `start` up to `end`, in one walk.
  void for_each_row(const Buffer& buffer, std::uint32_t start, std::uint32_t end,
                    const std::function<void(std::u32string_view)>& row) const;
  // Display columns of a row.
  std::uint32_t line_len(const Buffer& buffer, std::uint32_t row) const;
  bool is_line_folded(const Buffer& buffer, std::uint32_t row) const;

  std::uint64_t tab_size() const { return tab_size_; }
  // Counts the changes to what the map shows that are not edits of the buffer (folds, unfolds,
  // resets, tab sizes): with the buffer's version it tells whether the shown text can differ.
  std::uint64_t version() const { return version_; }
  // The display columns of a tab that starts at display column `column`: up to the next stop.
  std::uint64_t tab_width(std::uint64_t column) const { return tab_size_ - column % tab_size_; }
  const kivoui::core::ModelHandle<Buffer>& buffer() const { return buffer_; }
  const FoldMap& fold_map(const Buffer& buffer) const;

 private:
  DisplayMap(kivoui::core::ModelHandle<Buffer> buffer, const Buffer& text, std::uint64_t tab_size);
  void sync(const Buffer& buffer) const;
  std::uint32_t expand_tabs(std::u32string_view row, std::uint32_t column) const;
  // (fold column, columns left over inside a tab) of a display column of the row.
  std::pair<std::uint32_t, std::uint32_t> collapse_tabs(std::u32string_view row, std::uint32_t column,
                                                        Bias bias) const;

  kivoui::core::ModelHandle<Buffer> buffer_;
  std::uint64_t tab_size_;
  std::uint64_t version_ = 0;
  // Caches of the buffer's text as of `synced_`; brought up to date on read.
  mutable FoldMap fold_map_;
  mutable VersionVector synced_;
};

}  // namespace kivo::editor::display_map
