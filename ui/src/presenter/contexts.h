// The contexts of the presenter's passes (layout, after-layout, paint) and of event dispatch.
//
// Each is made for one pass and refers to the presenter's trees and caches. A `ChildView`
// element resolves through them: the view's tree is taken out of the store, the pass runs on it,
// and it is put back, so a pass never holds a borrow of the store while a child runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "assets/asset_cache.h"
#include "core/action.h"
#include "core/any_box.h"
#include "core/clock.h"
#include "core/cursor.h"
#include "core/ids.h"
#include "elements/element.h"
#include "elements/selection.h"
#include "presenter/position_cache.h"
#include "presenter/text_layout_cache.h"

namespace kivoui::presenter {

using elements::ElementPtr;
using elements::SizeConstraint;

// The element trees of a window's views and the parent links found while laying them out.
struct ViewTrees {
  std::unordered_map<EntityId, ElementPtr> rendered_views;
  std::unordered_map<EntityId, EntityId> parents;
};

class LayoutContext {
 public:
  LayoutContext(ViewTrees& trees, PositionCache& positions, TextLayoutCache& text_layouts, Vec2 window_size)
      : trees_(trees), positions_(positions), text_layouts_(text_layouts), window_size_(window_size) {}

  // The size of the view's tree, or none when the view has no tree.
  std::optional<Vec2> layout_view(EntityId view, const SizeConstraint& constraint, const core::AppContext& app);
  Vec2 window_size() const { return window_size_; }
  PositionCache& position_cache() { return positions_; }
  TextLayoutCache& text_layouts() { return text_layouts_; }
  const std::vector<EntityId>& view_stack() const { return view_stack_; }

 private:
  ViewTrees& trees_;
  PositionCache& positions_;
  TextLayoutCache& text_layouts_;
  Vec2 window_size_;
  std::vector<EntityId> view_stack_;
};

class AfterLayoutContext {
 public:
  explicit AfterLayoutContext(ViewTrees& trees) : trees_(trees) {}
  void after_layout_view(EntityId view, const core::AppContext& app);

 private:
  ViewTrees& trees_;
};

class PaintContext {
 public:
  PaintContext(scene::Scene& scene, ViewTrees& trees, PositionCache& positions, Vec2 window_size,
               std::optional<EntityId> highlighted_view, TextLayoutCache* text_layouts = nullptr)
      : scene(scene),
        trees_(trees),
        positions_(positions),
        text_layouts_(text_layouts),
        window_size_(window_size),
        highlighted_(highlighted_view) {}

  void paint_view(EntityId view, Vec2 origin, const core::AppContext& app);
  // Asks for the window to be painted again no later than now + delay; the earliest request of a
  // frame wins. Returns the computed deadline.
  Instant repaint_after(Duration delay);

  scene::Scene& scene;
  std::optional<elements::Selection> current_selection;
  // Assets still loading: the window is painted again once each has arrived.
  std::vector<assets::AssetHandle> asset_requests;

  PositionCache& position_cache() { return positions_; }
  // The window's cache of laid-out text, shared with layout; none outside a window.
  TextLayoutCache* text_layouts() { return text_layouts_; }
  Vec2 window_size() const { return window_size_; }
  std::optional<Instant> next_repaint() const { return next_repaint_; }
  const std::unordered_set<EntityId>& painted_views() const { return painted_views_; }

 private:
  ViewTrees& trees_;
  PositionCache& positions_;
  TextLayoutCache* text_layouts_;
  Vec2 window_size_;
  std::optional<EntityId> highlighted_;
  std::optional<Instant> next_repaint_;
  std::unordered_set<EntityId> painted_views_;
};

// What a dispatch asked the application to do afterwards.
struct QueuedAction {
  std::optional<std::string> name;  // named actions carry their argument in `argument`
  std::unique_ptr<Action> action;   // typed actions
  AnyBox argument;
  EntityId origin;
};

struct CursorRequest {
  struct Reset {};
  struct Set {
    CursorShape shape;
    scene::ZIndex z_index;
    EntityId view;
  };
  std::variant<std::monostate, Reset, Set> value;
};

struct TimerRequest {
  EntityId view;
  Instant deadline;
};

struct EventResult {
  std::unordered_map<TimerId, TimerRequest> timers;
  std::unordered_set<TimerId> cancelled_timers;
  std::unordered_set<EntityId> notified_views;
  std::vector<QueuedAction> actions;
  CursorRequest cursor;
  std::vector<std::string> urls_to_open;
  bool handled = false;
};

class EventContext {
 public:
  EventContext(ViewTrees& trees, PositionCache& positions, std::shared_ptr<const scene::Scene> last_scene)
      : trees_(trees), positions_(positions), last_scene_(std::move(last_scene)) {}

  bool dispatch_event_on_view(EntityId view, const event::Event& event, const core::AppContext& app);

  template <class A>
  void dispatch_typed_action(A action) {
    result_.actions.push_back({std::nullopt, std::make_unique<A>(std::move(action)), {}, current_view()});
  }
  void dispatch_named_action(std::string name, AnyBox argument) {
    result_.actions.push_back({std::move(name), nullptr, std::move(argument), current_view()});
  }
  void notify() { result_.notified_views.insert(current_view()); }
  // Handed to the platform once the dispatch is over.
  void open_url(std::string url) { result_.urls_to_open.push_back(std::move(url)); }
  // A timer that notifies the current view at now + delay.
  std::pair<TimerId, Instant> notify_after(Duration delay);
  void cancel_timer(TimerId timer) { result_.cancelled_timers.insert(timer); }
  // A request at a higher z-index survives later requests at lower ones.
  void set_cursor(CursorShape shape, scene::ZIndex z_index);
  // Leaving an element turns "no request" into a reset; it never replaces a requested cursor.
  void reset_cursor_if_unset();
  // Turns a pending reset back into no request.
  void clear_pending_cursor_reset();
  const CursorRequest& cursor() const { return result_.cursor; }

  // Hit testing against the last painted scene; absent before the first paint.
  const scene::Scene* last_scene() const { return last_scene_.get(); }
  std::optional<Rect> visible_bounds(const elements::ElementOrigin& origin, Vec2 size) const;
  bool is_covered(scene::ZIndex z_index, Vec2 point) const {
    return last_scene_ && last_scene_->is_covered(z_index, point);
  }
  PositionCache& position_cache() { return positions_; }
  EntityId current_view() const;
  bool has_current_view() const { return !view_stack_.empty(); }

  EventResult take_result() { return std::move(result_); }
  EventResult& result() { return result_; }

 private:
  ViewTrees& trees_;
  PositionCache& positions_;
  std::shared_ptr<const scene::Scene> last_scene_;
  std::vector<EntityId> view_stack_;
  EventResult result_;
};

}  // namespace kivoui::presenter
