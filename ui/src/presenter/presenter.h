// The per-window owner of the views' element trees.
//
// It re-renders the views that changed, lays out and paints the window into a new scene once per
// frame, and routes input events into the trees painted last. Events between two frames are
// tested against the scene of the frame before them. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/window_invalidation.h"
#include "presenter/contexts.h"

namespace kivoui::presenter {

// One view of a window's tree, in the order a depth-first walk from the root meets it.
struct ViewTreeEntry {
  std::size_t depth = 0;
  EntityId view;
  friend bool operator==(const ViewTreeEntry&, const ViewTreeEntry&) = default;
};

// What a frame leaves for the application to act on.
struct FrameResult {
  std::shared_ptr<const scene::Scene> scene;
  std::optional<Instant> next_repaint;
  std::unordered_set<EntityId> painted_views;
  std::vector<assets::AssetHandle> asset_requests;
};

class Presenter {
 public:
  explicit Presenter(WindowId window) : window_id_(window) {}

  // Renders the updated views (a failed render keeps the previous tree) and forgets the removed.
  void invalidate(const core::WindowInvalidation& invalidation, const core::AppContext& app);
  // Whether a new frame can show the invalidation: after the first frame, views that the last
  // frame did not paint (a hidden tab's) change nothing on screen until a painted one shows them.
  bool changes_frame(const core::WindowInvalidation& invalidation) const;
  FrameResult build_scene(Vec2 window_size, float scale_factor, scene::SceneOptions options,
                          std::optional<EntityId> root_view, const core::AppContext& app);
  EventResult dispatch_event(const event::Event& event, std::optional<EntityId> root_view, const core::AppContext& app);
  // The view and its ancestors, root first.
  std::vector<EntityId> ancestors(EntityId view) const;
  // The views laid out under `root` in the last frame, parents before children, siblings by id.
  std::vector<ViewTreeEntry> view_tree(EntityId root) const;

  WindowId window_id() const { return window_id_; }
  std::uint64_t frame_count() const { return frame_count_; }
  const std::shared_ptr<const scene::Scene>& last_scene() const { return last_scene_; }
  const PositionCache& position_cache() const { return position_cache_; }
  TextLayoutCache& text_layouts() { return text_layouts_; }
  bool has_tree(EntityId view) const { return trees_.rendered_views.contains(view); }
  void set_highlighted_view(std::optional<EntityId> view) { highlighted_view_ = view; }
  std::optional<EntityId> highlighted_view() const { return highlighted_view_; }

 private:
  WindowId window_id_;
  std::optional<EntityId> highlighted_view_;
  PositionCache position_cache_;
  TextLayoutCache text_layouts_;
  ViewTrees trees_;
  std::uint64_t frame_count_ = 0;
  std::unordered_set<EntityId> last_painted_;
  std::shared_ptr<const scene::Scene> last_scene_;
};

// Stands for another view of the same window inside an element tree.
class ChildView : public elements::Element {
 public:
  explicit ChildView(EntityId view) : view_(view) {}

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const core::AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const core::AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const core::AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<elements::ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const event::Event& event, EventContext& ctx, const core::AppContext& app) override;

 private:
  EntityId view_;
  std::optional<Vec2> size_;
  std::optional<elements::ElementOrigin> origin_;
};

}  // namespace kivoui::presenter
