/*
 * Layers children over one another and places some of them relative to the stack or to a saved
 * position. Layout measures the ordinary children first, since they alone set the stack's size,
 * and then the positioned ones against that size. Their coordinates are worked out only in paint,
 * child by child, once earlier children have saved their positions. Paint also records which
 * children were drawn, and event dispatch relies on that record, running from the last child to
 * the first. Selection queries go from the first child to the last.
 */
#include "elements/stack/stack.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

Stack& Stack::positioned_child(ElementPtr e, OffsetPositioning positioning) {
  return child(std::make_unique<Positioned>(std::move(e), std::move(positioning)));
}

Stack& Stack::overlay_child(ElementPtr e, OffsetPositioning positioning) {
  // The position wrapper has to be the outer one, because the stack looks for the positioning on
  // its direct entries.
  return positioned_child(std::make_unique<OverlayChild>(std::move(e)), std::move(positioning));
}

Vec2 Stack::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  // Starting from the minimum gives a stack with only positioned children a defined size.
  Vec2 size = c.min;
  for (Entry& e : children_) {
    if (e.element->metadata_of<OffsetPositioning>()) continue;
    size = size.max(e.element->layout(c, ctx, app));
  }
  size_ = size;
  // By default a positioned child is measured loosely against the window, so a menu can grow
  // larger than the stack it hangs from.
  SizeConstraint base = constrain_to_stack_ ? c : SizeConstraint::loose(ctx.window_size());
  for (Entry& e : children_) {
    const auto* positioning = e.element->metadata_of<OffsetPositioning>();
    if (!positioning) continue;
    e.element->layout(positioning->constraint(base, size, ctx.window_size(), ctx.position_cache()), ctx, app);
  }
  return *size_;
}

void Stack::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  for (Entry& e : children_) e.element->after_layout(ctx, app);
}

void Stack::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  record_origin(ctx.scene, origin);
  if (!size_) kivo::fatal("size must be set before paint");
  Rect bounds = Rect::from_origin_size(origin, *size_);
  for (Entry& e : children_) {
    // Reset on each paint, so a child whose anchor has vanished gets no events at the place where
    // it was last drawn.
    e.painted = false;
    ctx.scene.start_layer(scene::ClipBounds::same_as_current);
    ctx.position_cache().start_scope();
    Vec2 at = origin;
    if (const auto* positioning = e.element->metadata_of<OffsetPositioning>()) {
      auto child_size = e.element->size();
      if (!child_size) kivo::fatal("size must be set before paint");
      Vec2 window = ctx.window_size();
      auto x = positioning->x.resolve(child_size->x, bounds.min.x, bounds.max.x, window.x, ctx.position_cache(),
                                      Axis::horizontal);
      auto y = positioning->y.resolve(child_size->y, bounds.min.y, bounds.max.y, window.y, ctx.position_cache(),
                                      Axis::vertical);
      // One unresolved axis is enough to skip the child. The scope and the layer are already open
      // here, so both must be closed before moving on, or the following children would be painted
      // inside them.
      if (!x || !y) {
        ctx.position_cache().end_scope();
        ctx.scene.stop_layer();
        continue;
      }
      at = {*x, *y};
    }
    e.element->paint(at, ctx, app);
    e.painted = true;
    ctx.position_cache().end_scope();
    ctx.scene.stop_layer();
  }
}

bool Stack::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  // Topmost first, so that a popover gets the event before what it covers.
  bool handled = false;
  // `|=` does not short-circuit: each painted child receives the event even after one has handled
  // it, so lower children can still update state such as hover. An element that must not react
  // beneath another has to test for cover itself.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (it->painted) handled |= it->element->dispatch_event(event, ctx, app);
  return handled;
}

// Only the drawing moves to the overlay; the origin is passed on unchanged, so the child appears
// where the stack placed it.
void OverlayChild::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  ctx.scene.start_overlay_layer(scene::ClipBounds::none);
  child_->paint(origin, ctx, app);
  ctx.scene.stop_layer();
}

// Returns no value when no child gave an answer, and a list, possibly empty, once one did.
// Fragments follow child order, not their place on screen.
std::optional<std::vector<SelectedFragment>> Stack::selected_text(Vec2 start, Vec2 end, bool linear) {
  std::optional<std::vector<SelectedFragment>> all;
  for (Entry& e : children_) {
    SelectableElement* s = e.element->as_selectable();
    if (!s) continue;
    auto fragments = s->selected_text(start, end, linear);
    if (!fragments) continue;
    if (!all) all.emplace();
    for (auto& f : *fragments) all->push_back(std::move(f));
  }
  return all;
}

// Asks children from the bottom layer up and stops at the first answer, so where layers overlap
// the earlier child decides.
std::optional<Vec2> Stack::snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                                const WordBoundaryPolicy& policy) {
  for (Entry& e : children_)
    if (SelectableElement* s = e.element->as_selectable())
      if (auto snapped = s->snap_selection_point(point, is_start, unit, policy)) return snapped;
  return std::nullopt;
}

// `unknown` counts as no answer and passes the question to the next child; the stack does not
// compare points that lie in different children.
PointOrder Stack::order_points(Vec2 a, Vec2 b) {
  for (Entry& e : children_)
    if (SelectableElement* s = e.element->as_selectable())
      if (PointOrder order = s->order_points(a, b); order != PointOrder::unknown) return order;
  return PointOrder::unknown;
}

std::optional<std::pair<Vec2, Vec2>> Stack::smart_select(Vec2 point, const SmartSelectMatcher& matcher) {
  for (Entry& e : children_)
    if (SelectableElement* s = e.element->as_selectable())
      if (auto range = s->smart_select(point, matcher)) return range;
  return std::nullopt;
}

// Joins the children's rectangles as they are; overlapping ones are not merged.
std::vector<Rect> Stack::selection_rects(const Selection& selection) {
  std::vector<Rect> rects;
  for (Entry& e : children_) {
    if (SelectableElement* s = e.element->as_selectable()) {
      auto part = s->selection_rects(selection);
      rects.insert(rects.end(), part.begin(), part.end());
    }
  }
  return rects;
}

}  // namespace kivoui::elements
