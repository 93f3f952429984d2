// Runs the three passes and event dispatch on one element tree, without windows or views: the
// tree is stored as the tree of a stand-in view so that elements that notify have a current view.
#pragma once

#include <memory>

#include "presenter/contexts.h"
#include "test_app.h"

namespace kivoui::testing {

struct Harness {
  TestApp t;
  presenter::ViewTrees trees;
  presenter::PositionCache positions;
  presenter::TextLayoutCache text_layouts;
  std::shared_ptr<scene::Scene> scene;
  Vec2 window{800, 600};
  EntityId view{1000000};
  std::optional<presenter::EventResult> last_result;
  std::optional<elements::Selection> selection;  // handed to the paint pass
  float scale = 1;                                 // of the scene
  std::vector<assets::AssetHandle> asset_requests;  // of the last paint

  template <class E>
  E* mount(std::unique_ptr<E> element) {
    E* raw = element.get();
    trees.rendered_views.insert_or_assign(view, std::move(element));
    return raw;
  }
  elements::Element& root() { return *trees.rendered_views.at(view); }

  // Layout, after-layout and paint of a fresh frame; returns the root's size.
  Vec2 frame(elements::SizeConstraint constraint, Vec2 origin = {0, 0}) {
    positions.start_frame();
    Vec2 size = t.app->read([&](const core::AppContext& app) {
      presenter::LayoutContext layout(trees, positions, text_layouts, window);
      Vec2 s = root().layout(constraint, layout, app);
      presenter::AfterLayoutContext after(trees);
      root().after_layout(after, app);
      scene = std::make_shared<scene::Scene>(scale);
      presenter::PaintContext paint(*scene, trees, positions, window, std::nullopt);
      paint.current_selection = selection;
      positions.start_scope();
      root().paint(origin, paint, app);
      positions.end_scope();
      asset_requests = std::move(paint.asset_requests);
      text_layouts.finish_frame();
      return s;
    });
    return size;
  }

  bool send(const event::Event& e) {
    return t.app->read([&](const core::AppContext& app) {
      presenter::EventContext ctx(trees, positions, scene);
      bool handled = ctx.dispatch_event_on_view(view, e, app);
      last_result = ctx.take_result();
      return handled;
    });
  }
  bool notified() const { return last_result && last_result->notified_views.contains(view); }
};

}  // namespace kivoui::testing
