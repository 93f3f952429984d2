/*
 * Lays children out in a row or column, paints them one after another and passes events and text
 * selection on to them. Layout measures the inflexible children first, divides the remaining
 * main-axis space among the flexible ones, and stores the size, leading offset and spacing. Paint
 * turns these into child positions, so it stops the program if layout has not run. The selection
 * methods work on the bounds and selectable parts of the children, skipping those that are not
 * selectable.
 */
#include "elements/flex/flex.h"

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

bool finite_number(float v) { return !std::isinf(v) && !std::isnan(v); }

}  // namespace

// Returns the offset before the first child and the gap between neighbours. With 60 free and three
// children, SpaceBetween gives {0, 30}, SpaceEvenly {15, 15}, Center {30, 0} and End {60, 0}. A
// single child under SpaceBetween gets no offset, which avoids dividing by zero.
std::pair<float, float> main_axis_offsets(MainAxisAlignment alignment, float free, std::size_t n) {
  switch (alignment) {
    case MainAxisAlignment::Start: return {0, 0};
    case MainAxisAlignment::SpaceBetween: return n > 1 ? std::pair{0.0f, free / static_cast<float>(n - 1)} : std::pair{0.0f, 0.0f};
    case MainAxisAlignment::SpaceEvenly: {
      if (n == 0) return {0, 0};
      float each = free / static_cast<float>(n + 1);
      return {each, each};
    }
    case MainAxisAlignment::Center: return {free * 0.5f, 0};
    case MainAxisAlignment::End: return {free, 0};
  }
  return {0, 0};
}

Vec2 Flex::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  auto log = kivo::log::get("kivoui::elements::flex");
  const Axis A = axis_;
  const float max_main = along(c.max, A), max_cross = across(c.max, A);
  const float min_cross = across(c.min, A);
  if (main_axis_size_ == MainAxisSize::Max && std::isinf(max_main)) {
    log->error("A flex that should expand to a max space can't be rendered in an infinite max constraint");
  }
  const bool stretch = cross_axis_alignment_ == CrossAxisAlignment::Stretch;
  float total_flex = 0, allocated = 0, cross_extent = 0;
  auto grow_cross = [&](Vec2 size) {
    float cross = across(size, A);
    // Infinite and NaN extents are left out, so that cross_extent stays a usable size for the
    // stretch pass below.
    if (finite_number(cross)) cross_extent = std::max(cross_extent, cross);
  };
  for (ElementPtr& child : children_) {
    if (const auto* data = child->metadata_of<FlexParentData>()) {
      total_flex += data->flex;
      continue;
    }
    // Inflexible children get an unlimited main axis and take their natural length. Flexible ones
    // wait, because their share depends on the sum of these lengths.
    Vec2 size = child->layout({from_axes(A, 0, stretch ? max_cross : min_cross), from_axes(A, infinity, max_cross)},
                              ctx, app);
    allocated += along(size, A);
    grow_cross(size);
  }
  float used;
  if (total_flex > 0) {
    if (std::isinf(max_main)) log->error("flex contains flexible children but has an infinite constraint along the flex axis");
    float remaining = std::max(max_main - allocated, 0.0f);
    for (ElementPtr& child : children_) {
      const auto* data = child->metadata_of<FlexParentData>();
      if (!data) continue;
      // The share is recomputed from what is left, so space a loose child leaves goes to later
      // ones. With 200 remaining and flex factors 1 and 3, the first is offered 50; if it takes
      // 30, the second gets 170 / 3 * 3 = 170.
      float share = remaining / total_flex * data->flex;
      Vec2 size = child->layout(
          {from_axes(A, data->fit == FlexFit::Tight ? share : 0, min_cross), from_axes(A, share, max_cross)}, ctx, app);
      grow_cross(size);
      total_flex -= data->flex;
      remaining -= along(size, A);
    }
    used = max_main - remaining;
    if (stretch) {
      for (ElementPtr& child : children_) {
        auto size = child->size();
        // Under an unbounded cross axis a stretched child may report an infinite extent. It is
        // laid out again at the largest finite extent found among its siblings.
        if (size && std::isinf(across(*size, A))) {
          child->layout({from_axes(A, 0, cross_extent), from_axes(A, infinity, cross_extent)}, ctx, app);
        }
      }
    }
  } else {
    used = allocated;
    // Limits the reported width alone; the children keep the sizes they were given. With 350
    // allocated and a maximum of 300, used becomes 300.
    if (A == Axis::horizontal && constrain_main_to_max_ && !std::isnan(max_main)) used = std::min(allocated, max_main);
  }
  float main = main_axis_size_ == MainAxisSize::Max ? max_main : used;
  float cross = cross_extent;
  float min_main = along(c.min, A);
  // Flexible children in an infinite constraint can make used infinity minus infinity, which is
  // NaN. std::max would keep that NaN as its first argument, hence the separate test that falls
  // back to the minimum.
  if (!std::isinf(min_main)) main = std::isnan(main) ? min_main : std::max(main, min_main);
  if (!std::isinf(min_cross)) cross = std::isnan(cross) ? min_cross : std::max(cross, min_cross);
  size_ = from_axes(A, main, cross);

  // There is free space to distribute only when the flex expands to a finite maximum: a maximum of
  // 300 with 240 used leaves 60. Otherwise the reference is used itself.
  float reference = main_axis_size_ == MainAxisSize::Max && !std::isinf(max_main) ? max_main : used;
  float free = std::max(reference - used, 0.0f);
  std::tie(leading_offset_, spacing_) = main_axis_offsets(main_axis_alignment_, free, children_.size());
  laid_out_ = true;
  return *size_;
}

void Flex::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  for (ElementPtr& child : children_) child->after_layout(ctx, app);
}

void Flex::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!laid_out_) kivo::fatal("layout state should exist at paint time");
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  if (!size_) kivo::fatal("size should exist at paint time");
  const Axis A = axis_;
  float flex_cross = across(*size_, A);
  // In reverse the cursor starts at the far edge and steps back by a child's length before
  // painting it, since paint takes the near corner. With origin 0, length 100, leading offset 10
  // and a first child of 20, it starts at 90 and paints at 70.
  float cursor = reverse_ ? along(origin, A) + along(*size_, A) - leading_offset_ : along(origin, A) + leading_offset_;
  for (ElementPtr& child : children_) {
    auto child_size = child->size();
    if (!child_size) kivo::fatal("child size should exist at paint time");
    float child_cross = across(*child_size, A);
    float cross_offset = 0;
    // Start and Stretch keep offset 0. Centring a child of 10 in a flex of 40 gives 20 - 5 = 15.
    if (cross_axis_alignment_ == CrossAxisAlignment::Center) cross_offset = flex_cross * 0.5f - child_cross * 0.5f;
    if (cross_axis_alignment_ == CrossAxisAlignment::End) cross_offset = flex_cross - child_cross;
    float child_main = along(*child_size, A);
    if (reverse_) {
      cursor -= child_main;
      child->paint(from_axes(A, cursor, across(origin, A) + cross_offset), ctx, app);
      cursor -= spacing_;
    } else {
      child->paint(from_axes(A, cursor, across(origin, A) + cross_offset), ctx, app);
      cursor += child_main + spacing_;
    }
  }
}

bool Flex::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool handled = false;
  // The |= operator does not short-circuit, so later children receive the event even after an
  // earlier one has handled it.
  for (ElementPtr& child : children_) handled |= child->dispatch_event(event, ctx, app);
  return handled;
}

std::optional<std::vector<SelectedFragment>> Flex::selected_text(Vec2 start, Vec2 end, bool linear) {
  std::optional<std::vector<SelectedFragment>> result;
  for (ElementPtr& child : children_) {
    SelectableElement* s = child->as_selectable();
    if (!s) continue;
    auto fragments = s->selected_text(start, end, linear);
    if (!fragments) continue;
    if (!result) {
      result.emplace();
    } else if (!result->empty()) {
      // The separator borrows the origin of the fragment before it. The emptiness check guards
      // back() and keeps a separator from coming first.
      result->push_back({result->back().origin, axis_ == Axis::vertical ? "\n" : " "});
    }
    for (auto& f : *fragments) result->push_back(std::move(f));
  }
  return result;
}

std::optional<Vec2> Flex::snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                               const WordBoundaryPolicy& policy) {
  for (ElementPtr& child : children_) {
    auto bounds = child->bounds();
    SelectableElement* s = child->as_selectable();
    if (!s || !bounds || !bounds->contains(point)) continue;
    // The first selectable child containing the point decides, even if its answer is nullopt.
    return s->snap_selection_point(point, is_start, unit, policy);
  }
  return std::nullopt;
}

// Asks the children first, as one that knows both points can order them by its own text. If all
// answer unknown, the main axis decides and the cross axis breaks ties: in a row, (10, 5) comes
// before (10, 9). Equal points give not_before.
PointOrder Flex::order_points(Vec2 a, Vec2 b) {
  for (ElementPtr& child : children_) {
    if (SelectableElement* s = child->as_selectable()) {
      PointOrder order = s->order_points(a, b);
      if (order != PointOrder::unknown) return order;
    }
  }
  // Across children the layout order decides.
  float pa = along(a, axis_), pb = along(b, axis_);
  if (pa != pb) return pa < pb ? PointOrder::before : PointOrder::not_before;
  return across(a, axis_) < across(b, axis_) ? PointOrder::before : PointOrder::not_before;
}

std::optional<std::pair<Vec2, Vec2>> Flex::smart_select(Vec2 point, const SmartSelectMatcher& matcher) {
  for (ElementPtr& child : children_) {
    auto bounds = child->bounds();
    SelectableElement* s = child->as_selectable();
    if (s && bounds && bounds->contains(point)) return s->smart_select(point, matcher);
  }
  return std::nullopt;
}

// Joins the children's rectangles in child order, without merging or clipping them.
std::vector<Rect> Flex::selection_rects(const Selection& selection) {
  std::vector<Rect> rects;
  for (ElementPtr& child : children_) {
    if (SelectableElement* s = child->as_selectable()) {
      auto part = s->selection_rects(selection);
      rects.insert(rects.end(), part.begin(), part.end());
    }
  }
  return rects;
}

}  // namespace kivoui::elements
