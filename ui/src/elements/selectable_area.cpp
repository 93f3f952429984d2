/*
 * Turns mouse events into a text selection kept in shared state, and asks the child's selectable
 * interface to order, snap and extract. A press resets the state and sets the tail, drags and the
 * release move the head through update, and selection resolves both ends to window points for
 * painting, right-clicks and text delivery. Mouse points are stored relative to the origin, so
 * layout and paint must come before events can select. The state's mutex is not recursive: nothing
 * that locks it may run inside a with callback.
 */
#include "elements/selectable_area.h"

#include <algorithm>

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {
auto logger() { return kivo::log::get("kivoui::elements::selectable_area"); }
SelectionAnchor point_anchor(Vec2 p) { return SelectionAnchor{SelectionAnchor::Point{p}}; }
}  // namespace

// Points and corners follow the area, while the x of the edge anchors is a window coordinate and
// gets no origin added. With origin (10, 20) and size (100, 50), the end anchor gives (110, 70)
// and a bottom anchor with x 30 gives (30, 70).
Vec2 SelectionAnchor::resolve(Vec2 origin, Vec2 size) const {
  return std::visit(
      [&](const auto& a) -> Vec2 {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Point>) return origin + a.point;
        if constexpr (std::is_same_v<A, Start>) return origin;
        if constexpr (std::is_same_v<A, End>) return origin + size;
        if constexpr (std::is_same_v<A, TopAt>) return {a.x, origin.y};
        if constexpr (std::is_same_v<A, BottomAt>) return {a.x, origin.y + size.y};
      },
      value);
}

Vec2 SelectableArea::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  size_ = child_->layout({c.min.max({0, 0}), c.max.max({0, 0})}, ctx, app);
  return *size_;
}

// Puts tail and head in reading order: the head is the start when reversed, the end otherwise. A
// snapped anchor wins over the raw one. The fields come in as an argument because the callers
// already hold the lock.
std::pair<std::optional<SelectionAnchor>, std::optional<SelectionAnchor>> SelectableArea::ends(
    const SelectableAreaFields& f, bool with_smart) const {
  auto pick = [](const std::optional<SelectionAnchor>& snapped, const std::optional<SelectionAnchor>& raw) {
    return snapped ? snapped : raw;
  };
  std::optional<SelectionAnchor> start = f.reversed ? pick(f.snapped_head, f.head) : pick(f.snapped_tail, f.tail);
  std::optional<SelectionAnchor> end = f.reversed ? pick(f.snapped_tail, f.tail) : pick(f.snapped_head, f.head);
  if (with_smart && f.use_smart_start) start = f.smart_start;
  if (with_smart && f.use_smart_end) end = f.smart_start ? f.smart_end : std::nullopt;
  return {start, end};
}

std::optional<Selection> SelectableArea::selection() const {
  if (!origin_ || !size_) return std::nullopt;
  return state_.with([&](const SelectableAreaFields& f) -> std::optional<Selection> {
    auto [start, end] = ends(f, true);
    if (!start || !end) return std::nullopt;
    return Selection{start->resolve(origin_->position, *size_), end->resolve(origin_->position, *size_),
                     f.unit != SelectionUnit::block};
  });
}

void SelectableArea::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  // Needs the origin stored just above, and is cleared after the child so that elements painted
  // later do not pick it up.
  ctx.current_selection = selection();
  child_->paint(origin, ctx, app);
  ctx.current_selection.reset();
}

bool SelectableArea::is_mouse_in(Vec2 p, const EventContext& ctx) const {
  if (!origin_) {
    logger()->warn("self.origin was None in `SelectableArea::is_mouse_in`");
    return false;
  }
  if (!size_) {
    logger()->warn("self.size() was None in `SelectableArea::is_mouse_in`");
    return false;
  }
  auto visible = ctx.visible_bounds(*origin_, *size_);
  return visible && p.x >= visible->min.x && p.x <= visible->max.x && p.y >= visible->min.y && p.y <= visible->max.y;
}

// Moves the head to p and reports whether it changed; false also covers a child that is not
// selectable, a missing tail and an area without origin or size.
bool SelectableArea::update(Vec2 p, bool is_drag) {
  SelectableElement* selectable = child_->as_selectable();
  if (!selectable) return false;
  // The lock is released around the child's answers: it may be another area's state.
  auto tail = state_.with([&](SelectableAreaFields& f) {
    f.is_selecting = is_drag;
    return f.tail;
  });
  if (!tail || !origin_ || !size_) return false;
  Vec2 origin = origin_->position;
  Vec2 relative = p - origin;
  bool same = state_.with([&](SelectableAreaFields& f) {
    if (f.head && f.head->value.index() == 0 && std::get<SelectionAnchor::Point>(f.head->value).point == relative) return true;
    f.head = point_anchor(relative);
    return false;
  });
  if (same) return false;
  Vec2 tail_point = tail->resolve(origin, *size_);
  bool reversed;
  // The indexes follow the order of the variant's alternatives, so reordering those breaks this
  // switch. Start and TopAt lie at the top of the area, so the head comes after them; End and
  // BottomAt make the selection reversed. Only a point tail needs the child to decide.
  switch (tail->value.index()) {
    case 0: {
      PointOrder order = selectable->order_points(p, tail_point);
      // The new raw head stays stored, but direction and snapped ends keep their last values.
      if (order == PointOrder::unknown) return true;
      reversed = order == PointOrder::before;
      break;
    }
    case 1: case 3: reversed = false; break;
    default: reversed = true; break;
  }
  auto snapped_head = selectable->snap_selection_point(p, reversed, state_.with([](auto& f) { return f.unit; }), policy_);
  bool was_reversed = state_.with([](const SelectableAreaFields& f) { return f.reversed; });
  std::optional<std::optional<Vec2>> snapped_tail;
  // The tail is snapped again only when the direction flips, because it then changes from start to
  // end or back. Selecting by words, it moves from one edge of its word to the other. An empty
  // inner value drops the old snap; an empty outer one keeps it.
  if (reversed != was_reversed) {
    snapped_tail = selectable->snap_selection_point(tail_point, !reversed, state_.with([](auto& f) { return f.unit; }), policy_);
  }
  auto smart = state_.with([&](SelectableAreaFields& f) {
    f.snapped_head = snapped_head ? std::optional(point_anchor(*snapped_head - origin)) : std::nullopt;
    if (snapped_tail) f.snapped_tail = *snapped_tail ? std::optional(point_anchor(**snapped_tail - origin)) : std::nullopt;
    f.reversed = reversed;
    f.use_smart_start = f.use_smart_end = false;
    auto [start, end] = ends(f, false);
    using Span = std::tuple<Vec2, Vec2, Vec2, Vec2>;
    if (!f.smart_start || !f.smart_end || !start || !end) return std::optional<Span>{};
    return std::optional<Span>{Span{f.smart_start->resolve(origin, *size_), f.smart_end->resolve(origin, *size_),
                                    start->resolve(origin, *size_), end->resolve(origin, *size_)}};
  });
  if (smart) {
    auto [smart_start, smart_end, start, end] = *smart;
    // A drag never shrinks the selection below a double-clicked span.
    PointOrder starts = selectable->order_points(smart_start, start);
    PointOrder ends_ = selectable->order_points(end, smart_end);
    // An unknown order leaves the flag false, so the plain end applies. If the span covers
    // characters 5 to 12 and the head is dragged back to 8, the end at 8 is before 12 and the
    // smart end holds; at 20 the plain end wins.
    state_.with([&](SelectableAreaFields& f) {
      if (starts != PointOrder::unknown) f.use_smart_start = starts == PointOrder::before;
      if (ends_ != PointOrder::unknown) f.use_smart_end = ends_ == PointOrder::before;
    });
  }
  return true;
}

void SelectableArea::finish_selection(EventContext& ctx, const AppContext& app) {
  auto current = selection();
  if (!current) return;
  SelectableElement* selectable = child_->as_selectable();
  if (!selectable) return;
  auto fragments = selectable->selected_text(current->start, current->end, current->linear);
  std::optional<std::string> text;
  if (fragments) {
    // Top to bottom, then left to right, so the joined text follows the layout; fragments with
    // equal origins keep the child's order.
    std::stable_sort(fragments->begin(), fragments->end(), [](const SelectedFragment& a, const SelectedFragment& b) {
      const Vec2 pa = a.origin.position, pb = b.origin.position;
      return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    text.emplace();
    for (const auto& f : *fragments) *text += f.text;
  }
  on_text_(std::move(text), ctx, app);
  ctx.notify();
}

bool SelectableArea::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  // While a selection is under way the child is passed over, so it cannot consume the drag or
  // release.
  if (!state_.is_selecting() && child_->dispatch_event(event, ctx, app)) return true;
  if (const auto* down = std::get_if<event::LeftMouseDown>(&event)) {
    SelectableElement* selectable = child_->as_selectable();
    if (!selectable) return false;
    // Remembers whether an earlier selection was wiped, since a press inside the area that selects
    // nothing new must still notify in that case.
    bool had = state_.with([](SelectableAreaFields& f) {
      bool any = f.tail || f.head;
      f = SelectableAreaFields{};
      return any;
    });
    if (!origin_ || !is_mouse_in(down->position, ctx)) return false;
    SelectionUnit unit = down->click_count == 2 ? SelectionUnit::word : SelectionUnit::line;
    if (down->click_count == 1) {
      unit = allow_rect_ && down->modifiers.alt && down->modifiers.cmd ? SelectionUnit::block : SelectionUnit::character;
    }
    Vec2 origin = origin_->position;
    Vec2 relative = down->position - origin;
    state_.with([&](SelectableAreaFields& f) {
      f.unit = unit;
      f.tail = f.head = point_anchor(relative);
    });
    bool changed = had;
    std::optional<std::pair<Vec2, Vec2>> span;
    if (down->click_count == 2 && matcher_) span = selectable->smart_select(down->position, *matcher_);
    if (span) {
      state_.with([&](SelectableAreaFields& f) {
        f.smart_start = f.snapped_tail = point_anchor(span->first - origin);
        f.smart_end = f.snapped_head = point_anchor(span->second - origin);
        f.is_selecting = true;
      });
      changed = true;
    } else {
      auto a = selectable->snap_selection_point(down->position, true, unit, policy_);
      auto b = selectable->snap_selection_point(down->position, false, unit, policy_);
      // If either snap fails, the raw tail and head remain, so a later drag can still begin a
      // selection.
      if (a && b) {
        state_.with([&](SelectableAreaFields& f) {
          f.snapped_tail = point_anchor(*a - origin);
          f.snapped_head = point_anchor(*b - origin);
          f.is_selecting = true;
        });
        changed = true;
      }
    }
    if (!changed) return false;
    if (on_changed_) on_changed_(ctx, app);
    ctx.notify();
    return true;
  }
  if (const auto* up = std::get_if<event::LeftMouseUp>(&event)) {
    if (update(up->position, false)) return false;
    finish_selection(ctx, app);
    return is_mouse_in(up->position, ctx);
  }
  if (const auto* dragged = std::get_if<event::LeftMouseDragged>(&event)) {
    if (!origin_ || !size_) return false;
    if (update(dragged->position, true)) {
      if (on_changed_) on_changed_(ctx, app);
      // An area reaching past the window's top or known height delivers its text on every drag
      // step that moves the head, without waiting for the release.
      bool overflows = origin_->position.y < 0 ||
                       (window_height_ && origin_->position.y + size_->y > *window_height_);
      if (overflows) finish_selection(ctx, app);
      ctx.notify();
    }
    return false;
  }
  if (const auto* right = std::get_if<event::RightMouseDown>(&event)) {
    SelectableElement* selectable = child_->as_selectable();
    if (!is_mouse_in(right->position, ctx) || !selectable || !on_right_click_) return false;
    // Right-clicks count only on the selection's own rectangles, edges included, and the callback
    // gets the point relative to the area.
    auto current = selection();
    if (!current) return false;
    for (const Rect& r : selectable->selection_rects(*current)) {
      if (right->position.x >= r.min.x && right->position.x <= r.max.x && right->position.y >= r.min.y &&
          right->position.y <= r.max.y) {
        if (!origin_) kivo::fatal("Origin should be defined before mouse clicks");
        on_right_click_(ctx, right->position - origin_->position);
        return true;
      }
    }
    return false;
  }
  return false;
}

}  // namespace kivoui::elements
