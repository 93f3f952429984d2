/*
 * Turns invalidations into fresh element trees, the trees into a scene per frame, and input events
 * into a result for the application. invalidate fills the tree store, build_scene runs layout,
 * after-layout and paint over it in that order, and dispatch_event walks the same trees with the
 * scene of the last build for hit tests. Layout leaves the parent links that ancestors and
 * view_tree read, and paint leaves the set of painted views that changes_frame consults. ChildView
 * closes the loop by sending each pass from a parent's tree into another view's tree.
 */
#include "presenter/presenter.h"

#include <algorithm>

#include "core/app_context.h"
#include "log.h"

namespace kivoui::presenter {

void Presenter::invalidate(const core::WindowInvalidation& invalidation, const core::AppContext& app) {
  for (EntityId view : invalidation.updated) {
    // A view both updated and removed is not rendered, since its tree would be erased just below.
    if (invalidation.removed.contains(view)) continue;
    auto tree = app.render_view(window_id_, view);
    if (tree) {
      trees_.rendered_views.insert_or_assign(view, std::move(*tree));
    } else {
      kivo::log::get("kivoui::presenter")->warn("View was not rendered, error: {}", tree.error());
    }
  }
  for (EntityId view : invalidation.removed) {
    trees_.rendered_views.erase(view);
    trees_.parents.erase(view);
  }
}

bool Presenter::changes_frame(const core::WindowInvalidation& invalidation) const {
  if (frame_count_ == 0 || invalidation.frame_requested || !invalidation.removed.empty()) return true;
  return std::ranges::any_of(invalidation.updated, [&](EntityId view) { return last_painted_.contains(view); });
}

FrameResult Presenter::build_scene(Vec2 window_size, float scale_factor, scene::SceneOptions options,
                                   std::optional<EntityId> root_view, const core::AppContext& app) {
  // Comes before layout, so layout no longer sees the last frame's transient positions but can
  // still read its lasting ones.
  position_cache_.start_frame();
  if (root_view) {
    LayoutContext layout(trees_, position_cache_, text_layouts_, window_size);
    layout.layout_view(*root_view, SizeConstraint::loose(window_size), app);
    AfterLayoutContext after(trees_);
    after.after_layout_view(*root_view, app);
  }
  auto scene = std::make_shared<scene::Scene>(scale_factor, options);
  FrameResult result;
  {
    PaintContext paint(*scene, trees_, position_cache_, window_size, highlighted_view_, &text_layouts_);
    // A root scope, so positions saved outside any stack or scrollable are kept too.
    position_cache_.start_scope();
    if (root_view) paint.paint_view(*root_view, {0, 0}, app);
    position_cache_.end_scope();
    result.next_repaint = paint.next_repaint();
    result.painted_views = paint.painted_views();
    // Replaced at each frame, so a view that was painted earlier but not this time no longer makes
    // changes_frame true by being updated.
    last_painted_ = result.painted_views;
    result.asset_requests = std::move(paint.asset_requests);
  }
  // Drawn after the views have painted, when the trees are back in the store and can report their
  // bounds. The half-transparent border lies in an overlay layer of its own, in addition to the
  // opaque one that paint_view draws before the view's content.
  if (highlighted_view_) {
    auto it = trees_.rendered_views.find(*highlighted_view_);
    if (it != trees_.rendered_views.end() && it->second) {
      if (auto bounds = it->second->bounds()) {
        scene->start_overlay_layer(scene::ClipBounds::none);
        scene->draw_rect_with_hit_recording(*bounds).with_border(scene::Border::all(2, Color{0, 255, 255, 128}));
        scene->stop_layer();
      }
    }
  }
  // Must follow layout and paint, which both use this cache: it ends the frame for the text
  // layouts, and those not used in it are on their way out.
  text_layouts_.finish_frame();
  // The presenter and the result share this scene, so events can be tested against it until the
  // next build replaces it.
  last_scene_ = scene;
  ++frame_count_;
  result.scene = std::move(scene);
  return result;
}

EventResult Presenter::dispatch_event(const event::Event& event, std::optional<EntityId> root_view,
                                      const core::AppContext& app) {
  EventContext ctx(trees_, position_cache_, last_scene_);
  bool handled = root_view && ctx.dispatch_event_on_view(*root_view, event, app);
  EventResult result = ctx.take_result();
  result.handled = handled;
  return result;
}

std::vector<EntityId> Presenter::ancestors(EntityId view) const {
  std::vector<EntityId> chain{view};
  for (auto it = trees_.parents.find(view); it != trees_.parents.end(); it = trees_.parents.find(it->second)) {
    chain.push_back(it->second);
    // A path without a cycle has at most one view more than there are links. With links 3 to 2 and
    // 2 to 1, starting at 3 gives 3, 2, 1, which is the limit of three, and returns {1, 2, 3}.
    if (chain.size() > trees_.parents.size() + 1) break;  // a cycle would be a bookkeeping fault
  }
  return {chain.rbegin(), chain.rend()};
}

std::vector<ViewTreeEntry> Presenter::view_tree(EntityId root) const {
  std::unordered_map<EntityId, std::vector<EntityId>> children;
  for (const auto& [child, parent] : trees_.parents) children[parent].push_back(child);
  for (auto& [parent, list] : children) std::sort(list.begin(), list.end());
  std::vector<ViewTreeEntry> rows;
  std::vector<ViewTreeEntry> pending{{0, root}};
  // A tree has at most one row more than there are links, so the row count bounds the walk even if
  // the links form a cycle.
  while (!pending.empty() && rows.size() <= trees_.parents.size()) {
    ViewTreeEntry entry = pending.back();
    pending.pop_back();
    rows.push_back(entry);
    auto it = children.find(entry.view);
    if (it == children.end()) continue;
    // Pushed in reverse because the stack pops the last one first. If 1 has children 2 and 5, and
    // 2 has child 3, the rows are 1, 2, 3, 5 with depths 0, 1, 2, 1.
    for (auto child = it->second.rbegin(); child != it->second.rend(); ++child) pending.push_back({entry.depth + 1, *child});
  }
  return rows;
}

Vec2 ChildView::layout(const SizeConstraint& constraint, LayoutContext& ctx, const core::AppContext& app) {
  // A view without a tree takes up no space instead of failing the parent's layout.
  size_ = ctx.layout_view(view_, constraint, app).value_or(Vec2{0, 0});
  return *size_;
}

void ChildView::after_layout(AfterLayoutContext& ctx, const core::AppContext& app) { ctx.after_layout_view(view_, app); }

void ChildView::paint(Vec2 origin, PaintContext& ctx, const core::AppContext& app) {
  // Stored before the child paints, so the z-index is that of the place where the child sits, not
  // of a layer opened inside it.
  origin_ = elements::ElementOrigin{ctx.scene.current_z_index(), origin};
  ctx.paint_view(view_, origin, app);
}

bool ChildView::dispatch_event(const event::Event& event, EventContext& ctx, const core::AppContext& app) {
  return ctx.dispatch_event_on_view(view_, event, app);
}

}  // namespace kivoui::presenter
