/*
 * Runs the layout, after-layout, paint and event passes on a view's tree and gathers what the
 * elements ask for on the way. The entry points go through with_tree, which lends the tree out of
 * the store while the pass runs; a child view inside that tree re-enters the same context with its
 * own id. Layout and event dispatch also keep a stack of views, whose top supplies the parent link
 * in layout and the owner of timers and cursor requests in dispatch.
 */
#include "presenter/contexts.h"

#include "fatal.h"

namespace kivoui::presenter {

namespace {

// Takes the view's tree out of the store for the duration of `f` and puts it back.
template <class F>
auto with_tree(ViewTrees& trees, EntityId view, F&& f) -> decltype(f(std::declval<elements::Element&>())) {
  using R = decltype(f(std::declval<elements::Element&>()));
  auto it = trees.rendered_views.find(view);
  // A view with no tree, or one whose tree is already lent out to a running pass, gives the
  // default result: no size for layout, false for an event.
  if (it == trees.rendered_views.end() || !it->second) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
  ElementPtr tree = std::move(it->second);
  trees.rendered_views.erase(it);
  // The destructor returns the tree even when f throws. try_emplace does nothing if a tree was
  // stored for the view in the meantime, so the newer one stays.
  struct PutBack {
    ViewTrees& trees;
    EntityId view;
    ElementPtr& tree;
    ~PutBack() { trees.rendered_views.try_emplace(view, std::move(tree)); }
  } put_back{trees, view, tree};
  return f(*tree);
}

}  // namespace

std::optional<Vec2> LayoutContext::layout_view(EntityId view, const SizeConstraint& constraint,
                                               const core::AppContext& app) {
  // The link is recorded before the check for a tree, so a child that has none yet still gets its
  // parent. The first view of the pass finds the stack empty and records no link.
  if (!view_stack_.empty()) trees_.parents[view] = view_stack_.back();
  if (!trees_.rendered_views.contains(view)) return std::nullopt;
  view_stack_.push_back(view);
  auto size = with_tree(trees_, view, [&](elements::Element& tree) -> std::optional<Vec2> {
    return tree.layout(constraint, *this, app);
  });
  view_stack_.pop_back();
  return size;
}

void AfterLayoutContext::after_layout_view(EntityId view, const core::AppContext& app) {
  with_tree(trees_, view, [&](elements::Element& tree) { tree.after_layout(*this, app); });
}

void PaintContext::paint_view(EntityId view, Vec2 origin, const core::AppContext& app) {
  with_tree(trees_, view, [&](elements::Element& tree) {
    if (highlighted_ == view) {
      if (auto size = tree.size()) {
        scene.draw_rect_with_hit_recording(Rect::from_origin_size(origin, *size))
            .with_border(scene::Border::all(2, Color{0, 255, 255, 255}));
      }
    }
    // Inserted only once a tree was found, so a view without one does not count as painted.
    painted_views_.insert(view);
    tree.paint(origin, *this, app);
  });
}

Instant PaintContext::repaint_after(Duration delay) {
  Instant deadline = monotonic_now() + delay;
  // A request for 500 ms followed at once by one for 200 ms leaves the 200 ms deadline; both
  // callers get back their own.
  if (!next_repaint_ || *next_repaint_ > deadline) next_repaint_ = deadline;
  return deadline;
}

bool EventContext::dispatch_event_on_view(EntityId view, const event::Event& event, const core::AppContext& app) {
  // Pushed before the tree runs, so that current_view names this view for the requests its
  // elements make.
  view_stack_.push_back(view);
  bool handled = with_tree(trees_, view, [&](elements::Element& tree) { return tree.dispatch_event(event, *this, app); });
  view_stack_.pop_back();
  return handled;
}

EntityId EventContext::current_view() const {
  if (view_stack_.empty()) kivo::fatal("view stack cannot be empty when dispatching event");
  return view_stack_.back();
}

std::pair<TimerId, Instant> EventContext::notify_after(Duration delay) {
  if (view_stack_.empty()) kivo::fatal("last view id should be defined");
  TimerId id = next_timer_id();
  Instant deadline = monotonic_now() + delay;
  result_.timers[id] = TimerRequest{view_stack_.back(), deadline};
  return {id, deadline};
}

void EventContext::set_cursor(CursorShape shape, scene::ZIndex z_index) {
  CursorRequest::Set request{shape, z_index, current_view()};
  if (auto* current = std::get_if<CursorRequest::Set>(&result_.cursor.value)) {
    // A tie goes to the later request: with z-index 5 pending, 4 is ignored, while 5 or 6 replaces
    // it.
    if (z_index < current->z_index) return;
  }
  result_.cursor.value = request;
}

void EventContext::reset_cursor_if_unset() {
  if (std::holds_alternative<std::monostate>(result_.cursor.value)) result_.cursor.value = CursorRequest::Reset{};
}

void EventContext::clear_pending_cursor_reset() {
  if (std::holds_alternative<CursorRequest::Reset>(result_.cursor.value)) result_.cursor.value = std::monostate{};
}

std::optional<Rect> EventContext::visible_bounds(const elements::ElementOrigin& origin, Vec2 size) const {
  if (!last_scene_) return std::nullopt;
  return last_scene_->visible_bounds(origin.z_index, origin.position, size);
}

}  // namespace kivoui::presenter
