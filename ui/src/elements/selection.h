// The selection interface through which elements take part in mouse text selection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "elements/element.h"
#include "text_layout/word_boundary.h"

namespace kivoui::elements {

// The selection a selectable area hands down while its children paint.
struct Selection {
  Vec2 start;
  Vec2 end;
  bool linear = true;  // false: a rectangular block
};

enum class SelectionUnit : std::uint8_t { character = 0, word = 1, line = 2, block = 3 };

struct SelectedFragment {
  ElementOrigin origin;
  std::string text;
};

using text_layout::WordBoundaryPolicy;
class SmartSelectMatcher {
 public:
  virtual ~SmartSelectMatcher() = default;
  // The [start, end) byte range of the span around `index` in `text`, if any.
  virtual std::optional<std::pair<std::size_t, std::size_t>> find(const std::string& text, std::size_t index) const = 0;
};

enum class PointOrder : std::uint8_t { not_before = 0, before = 1, unknown = 2 };

// Orders two points against a text box: a point outside orders by the side of the box it lies
// on; two inside order by the text positions `positions(a, b)` gives (none: unknown).
template <class Positions>
PointOrder order_points_in_box(const Rect& box, Vec2 a, Vec2 b, Positions positions) {
  auto yes = [](bool v) { return v ? PointOrder::before : PointOrder::not_before; };
  if (!box.contains(a)) {
    if (!box.contains(b)) return PointOrder::unknown;
    if (a.y < box.min.y) return PointOrder::before;
    if (a.y > box.max.y) return PointOrder::not_before;
    return yes(a.x < box.min.x);
  }
  if (box.contains(b)) {
    const auto both = positions(a, b);
    if (!both) return PointOrder::unknown;
    if (both->first == both->second) return yes(a.x < b.x);
    return yes(both->first < both->second);
  }
  if (b.y < box.min.y) return PointOrder::not_before;
  if (b.y > box.max.y) return PointOrder::before;
  return yes(b.x > box.max.x);
}

class SelectableElement {
 public:
  virtual ~SelectableElement() = default;
  virtual std::optional<std::vector<SelectedFragment>> selected_text(Vec2 start, Vec2 end, bool linear) = 0;
  virtual std::optional<Vec2> snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                                   const WordBoundaryPolicy& policy) = 0;
  virtual PointOrder order_points(Vec2 a, Vec2 b) = 0;
  virtual std::optional<std::pair<Vec2, Vec2>> smart_select(Vec2 point, const SmartSelectMatcher& matcher) = 0;
  virtual std::vector<Rect> selection_rects(const Selection& selection) = 0;
};

}  // namespace kivoui::elements
