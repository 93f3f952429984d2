// A small window: views rendered, laid out and painted into a scene; events routed into it.
#include <gtest/gtest.h>

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/hoverable.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "test_app.h"

namespace kivoui {
namespace {

using namespace elements;
using core::AppContext;
using core::ViewContext;
using presenter::ChildView;
using testing::TestApp;

struct Log {
  std::vector<std::string> lines;
};

ElementPtr box(Vec2 size, Color color) {
  auto r = std::make_unique<rect::Rect>();
  r->with_background(color);
  return std::make_unique<ConstrainedBox>(std::move(r), SizeConstraint::strict(size));
}

// A view whose tree is a 200 x 100 clickable box that dispatches an action when clicked.
struct Clicked : ActionBase<Clicked> {};

class ChildPane : public core::View {
 public:
  ChildPane(std::shared_ptr<Log> log, MouseStateHandle hover) : log_(std::move(log)), hover_(std::move(hover)) {}
  std::string_view ui_name() const override { return "ChildPane"; }
  ElementPtr render(const AppContext&) const override {
    auto handler = std::make_unique<EventHandler>(box({200, 100}, Color{0, 0, 255, 255}));
    handler->on_left_mouse_down = [log = log_](presenter::EventContext& ctx, const AppContext&, Vec2 p) {
      log->lines.push_back("child down at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
      ctx.dispatch_typed_action(Clicked{});
      return true;
    };
    return Hoverable(std::move(handler), hover_)
        .on_hover([log = log_](bool hovered, presenter::EventContext&, const AppContext&, Vec2) {
          log->lines.push_back(hovered ? "hover in" : "hover out");
        })
        .finish();
  }
  keymap::KeymapContext keymap_context(const AppContext&) const override { return keymap::KeymapContext().add("Child"); }

 private:
  std::shared_ptr<Log> log_;
  MouseStateHandle hover_;
};

class RootPane : public core::View {
 public:
  RootPane(std::shared_ptr<Log> log, EntityId child, bool popup) : popup_(popup), log_(std::move(log)), child_(child) {}
  std::string_view ui_name() const override { return "RootPane"; }
  ElementPtr render(const AppContext&) const override {
    Stack stack;
    auto content = Flex::column().child(box({300, 40}, Color{255, 0, 0, 255})).child(std::make_unique<ChildView>(child_)).finish();
    stack.child(std::move(Container(std::move(content)).with_padding(Edges::all(10)).with_background(Color::white())).finish());
    if (popup_) {
      // A popup over the left half of the child pane.
      OffsetPositioning at;
      at.x.offset = 0;
      at.y.offset = 50;
      stack.positioned_child(box({100, 100}, Color{0, 255, 0, 255}), at);
    }
    return stack.finish();
  }
  keymap::KeymapContext keymap_context(const AppContext&) const override { return keymap::KeymapContext().add("Root"); }

  bool popup_;

 private:
  std::shared_ptr<Log> log_;
  EntityId child_;
};

struct Window {
  TestApp t;
  std::shared_ptr<Log> log = std::make_shared<Log>();
  MouseStateHandle hover;
  WindowId id;
  std::optional<core::ViewHandle<RootPane>> root;
  std::optional<core::ViewHandle<ChildPane>> child;

  explicit Window(bool popup, bool lazy = false) : t({800, 600}, lazy) {
    t.update([&](AppContext& cx) {
      EntityId child_id = next_entity_id();  // reserve nothing: the child is made after the root
      (void)child_id;
      auto [window, root_handle] = cx.add_window<RootPane>({}, [&](ViewContext&) { return RootPane(log, EntityId{}, popup); });
      id = window;
      root = root_handle;
      child = cx.add_view<ChildPane>(window, [&](ViewContext&) { return ChildPane(log, hover); });
      cx.update_view(*root, [&](RootPane& r, ViewContext& vc) {
        r = RootPane(log, child->id(), popup);
        vc.notify();
      });
      cx.focus(window, child->id());
    });
  }
  const scene::Scene& scene() { return *t.window(id)->last_scene(); }
  bool send(event::Event e) { return t.window(id)->callbacks.event(e); }
};

TEST(Frame, ViewTreeLaysOutAndPaintsIntoLayers) {
  Window w(/*popup=*/true);
  const scene::Scene& s = w.scene();
  // Root layer, one layer per stack child.
  ASSERT_EQ(s.layers().size(), 3u);
  EXPECT_TRUE(s.overlay_layers().empty());
  const auto& content = s.layers()[1];
  ASSERT_EQ(content.rects.size(), 3u);
  EXPECT_EQ(content.rects[0].bounds, (Rect{{0, 0}, {320, 160}}));   // container box: 300 + 2 * 10 wide
  EXPECT_EQ(content.rects[1].bounds, (Rect{{10, 10}, {310, 50}}));  // the red bar
  EXPECT_EQ(content.rects[2].bounds, (Rect{{10, 50}, {210, 150}}));  // the child view below it
  EXPECT_EQ(std::get<Color>(content.rects[2].background), (Color{0, 0, 255, 255}));
  EXPECT_EQ(s.layers()[2].rects[0].bounds, (Rect{{0, 50}, {100, 150}}));  // the popup
}

TEST(Frame, MouseDownReachesTheElementUnderItUnlessCovered) {
  Window w(/*popup=*/true);
  w.t.update([&](AppContext& cx) {
    cx.add_action<ChildPane, Clicked>([&](ChildPane&, const Clicked&, ViewContext&) { w.log->lines.push_back("child action"); });
    cx.add_action<RootPane, Clicked>([&](RootPane&, const Clicked&, ViewContext&) { w.log->lines.push_back("root action"); });
  });
  EXPECT_FALSE(w.send(testing::mouse_down({50, 100})));  // under the popup
  EXPECT_TRUE(w.log->lines.empty());
  EXPECT_TRUE(w.send(testing::mouse_down({150, 100})));
  EXPECT_EQ(w.log->lines, (std::vector<std::string>{"child down at 150,100", "child action"}));
  EXPECT_FALSE(w.send(testing::mouse_down({250, 100})));  // beside the child pane
}

TEST(Frame, TypedActionsReachTheNearestHandler) {
  Window w(/*popup=*/false);
  w.t.update([&](AppContext& cx) {
    cx.add_action<RootPane, Clicked>([&](RootPane&, const Clicked&, ViewContext&) { w.log->lines.push_back("root action"); });
    EXPECT_EQ(cx.responder_chain(w.id), (std::vector<EntityId>{w.root->id(), w.child->id()}));
  });
  w.send(testing::mouse_down({150, 100}));
  EXPECT_EQ(w.log->lines.back(), "root action");  // the child's type has no handler: passed up
}

TEST(Frame, HoverFollowsAndTheLastMoveIsReplayedAfterARender) {
  Window w(/*popup=*/false);
  EXPECT_TRUE(w.send(testing::mouse_moved({50, 100})));
  EXPECT_EQ(w.log->lines, (std::vector<std::string>{"hover in"}));
  EXPECT_TRUE(w.hover.get().is_hovered);
  // The root re-renders with a popup under the pointer: the replayed synthetic move un-hovers.
  w.t.update([&](AppContext& cx) {
    cx.update_view(*w.root, [&](RootPane& r, ViewContext& vc) {
      r.popup_ = true;
      vc.notify();
    });
  });
  EXPECT_EQ(w.log->lines, (std::vector<std::string>{"hover in", "hover out"}));
  EXPECT_FALSE(w.hover.get().is_hovered);
  EXPECT_TRUE(w.hover.get().last_hover_change_synthetic);
}

// A view the last frame did not paint (a hidden tab's) is rendered again when it changes, but the
// window draws no frame for it until a painted view shows it.
TEST(Frame, AChangeOfAViewNotOnScreenDrawsNoFrame) {
  Window w(/*popup=*/false);
  std::optional<core::ViewHandle<ChildPane>> hidden;
  w.t.update([&](AppContext& cx) { hidden = cx.add_view<ChildPane>(w.id, [&](ViewContext&) { return ChildPane(w.log, {}); }); });
  const auto frames = [&] { return w.t.window(w.id)->drawn.size(); };
  const auto notify = [&](const core::ViewHandle<ChildPane>& view) {
    w.t.update([&](AppContext& cx) { cx.update_view(view, [](ChildPane&, ViewContext& vc) { vc.notify(); }); });
  };
  const std::size_t before = frames();
  notify(*hidden);
  EXPECT_EQ(frames(), before);
  notify(*w.child);
  EXPECT_EQ(frames(), before + 1);
  // Shown in the child's place, it is drawn.
  w.t.update([&](AppContext& cx) {
    cx.update_view(*w.root, [&](RootPane& r, ViewContext& vc) {
      r = RootPane(w.log, hidden->id(), false);
      vc.notify();
    });
  });
  EXPECT_EQ(frames(), before + 2);
  EXPECT_EQ(std::get<Color>(w.scene().layers()[1].rects[2].background), (Color{0, 0, 255, 255}));
}

// Building scenes lazily, the window asks the platform for no frame either; the change waits,
// unapplied, for the frame that shows the view.
TEST(Frame, AChangeOfAViewNotOnScreenAsksForNoLazyFrame) {
  Window w(/*popup=*/false, /*lazy=*/true);
  auto& window = *w.t.window(w.id);
  window.drawn.push_back(window.callbacks.frame(window));
  std::optional<core::ViewHandle<ChildPane>> hidden;
  w.t.update([&](AppContext& cx) { hidden = cx.add_view<ChildPane>(w.id, [&](ViewContext&) { return ChildPane(w.log, {}); }); });
  const auto notify = [&](const core::ViewHandle<ChildPane>& view) {
    w.t.update([&](AppContext& cx) { cx.update_view(view, [](ChildPane&, ViewContext& vc) { vc.notify(); }); });
  };
  const int before = window.frame_requests;
  notify(*hidden);
  EXPECT_EQ(window.frame_requests, before);
  notify(*w.child);
  EXPECT_EQ(window.frame_requests, before + 1);
}

}  // namespace
}  // namespace kivoui
