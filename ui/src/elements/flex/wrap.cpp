/*
 * Breaks children into lines along one axis, then paints them and routes events to them. Layout
 * offers each child its space, closes a line when the next child would overrun it, and stores only
 * counts, offsets and sizes per line. Paint walks those lines and the children together in child
 * order, so it relies on the lines of the latest layout. Layout also clears each child's flags:
 * after_layout reaches the children laid out since then, and events reach those painted since
 * then.
 */
#include "elements/flex/wrap.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

Vec2 Wrap::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  const Axis A = axis_;
  const float line_max = along(c.max, A), cross_max = across(c.max, A), min_cross = across(c.min, A);
  for (Entry& e : children_) e.laid_out = e.painted = false;
  lines_.clear();
  std::size_t count = 0;
  float sum = 0, line_cross = 0;
  // Adds up the lines closed so far with the spacing between them: lines of 20 and 30 with a run
  // spacing of 5 give 55. The early return keeps size() - 1 from wrapping round when there are
  // none.
  auto closed_cross = [&] {
    if (lines_.empty()) return 0.0f;
    float total = 0;
    for (const Line& l : lines_) total += l.cross_size;
    return total + run_spacing_ * static_cast<float>(lines_.size() - 1);
  };
  auto close_line = [&] {
    auto [leading, spacing] = main_axis_offsets(main_axis_alignment_, line_max - sum, count);
    lines_.push_back({spacing, leading, count, line_cross,
                      sum + leading + static_cast<float>(count == 0 ? 0 : count - 1) * spacing});
    count = 0;
    sum = 0;
    line_cross = 0;
  };
  for (Entry& entry : children_) {
    const auto* fill = entry.element->metadata_of<WrapFill>();
    SizeConstraint child_constraint;
    if (fill && fill->enabled) {
      // Tests the room before the child is laid out, because the child is offered exactly the rest
      // of the line. With 30 left and a min_main of 50, the line closes and the child is offered
      // the full line instead.
      if (fill->min_main > line_max - sum) close_line();
      child_constraint = {from_axes(A, 0, min_cross), from_axes(A, line_max - sum, cross_max - closed_cross())};
    } else {
      child_constraint = {from_axes(A, 0, min_cross), from_axes(A, infinity, cross_max)};
    }
    entry.laid_out = true;
    Vec2 size = entry.element->layout(child_constraint, ctx, app);
    // A child that does not fit at all ends the layout; it and later children belong to no line.
    if (size.x > c.max.x || size.y > c.max.y) break;
    // With a limit of 100 and children of 40 each, the third would reach 120, so the first two
    // close their line with 20 free.
    if (sum + along(size, A) > line_max) close_line();
    float child_cross = across(size, A);
    if (child_cross > line_cross) {
      // A child that makes its line too thick for the remaining cross space ends the layout. It
      // has been laid out but not counted, so paint passes it by.
      if (closed_cross() + child_cross > cross_max) break;
      line_cross = child_cross;
    }
    ++count;
    sum += along(size, A);
  }
  if (count > 0) close_line();
  float main = 0, cross = 0;
  for (const Line& l : lines_) {
    main = std::max(main, l.main_extent);
    cross += l.cross_size;
  }
  if (!lines_.empty()) cross += run_spacing_ * static_cast<float>(lines_.size() - 1);
  if (fill_main_axis_) main = line_max;
  size_ = from_axes(A, main, cross);
  return *size_;
}

void Wrap::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  for (Entry& e : children_)
    if (e.laid_out) e.element->after_layout(ctx, app);
}

void Wrap::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  const Axis A = axis_;
  if (reverse_ && !size_) kivo::fatal("size should exist at paint time");
  float cross_cursor = across(origin, A);
  std::size_t next = 0;
  for (const Line& line : lines_) {
    float position = along(origin, A) + line.leading_offset;
    // Reversed lines are filled from the far edge: with a size of 100 and no offset or spacing,
    // children of 30 and 20 land at 70 and 50.
    float reverse_cursor = reverse_ ? along(origin, A) + along(*size_, A) - line.leading_offset : 0;
    for (std::size_t i = 0; i < line.count && next < children_.size(); ++i, ++next) {
      Entry& entry = children_[next];
      auto child_size = entry.element->size();
      if (!child_size) kivo::fatal("child size should exist at paint time");
      float child_cross = across(*child_size, A), child_main = along(*child_size, A);
      float cross_offset = 0;
      if (cross_axis_alignment_ == CrossAxisAlignment::Center) cross_offset = line.cross_size * 0.5f - child_cross * 0.5f;
      if (cross_axis_alignment_ == CrossAxisAlignment::End) cross_offset = line.cross_size - child_cross;
      float main_at;
      if (reverse_) {
        reverse_cursor -= child_main;
        main_at = reverse_cursor;
        reverse_cursor -= line.spacing;
      } else {
        main_at = position;
        position += child_main + line.spacing;
      }
      if (entry.laid_out) {
        entry.element->paint(from_axes(A, main_at, cross_cursor + cross_offset), ctx, app);
        entry.painted = true;
      }
    }
    cross_cursor += line.cross_size + run_spacing_;
  }
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
}

bool Wrap::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool handled = false;
  for (Entry& e : children_)
    if (e.painted) handled |= e.element->dispatch_event(event, ctx, app);
  return handled;
}

}  // namespace kivoui::elements
