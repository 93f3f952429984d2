// Window bookkeeping: invalidation passes, frame timers, redraw counting, closing and reopening.
#include <gtest/gtest.h>

#include "debug/view_tree_debug_view.h"
#include "elements/empty.h"
#include "elements/stack/stack.h"
#include "presenter/presenter.h"
#include "test_app.h"

namespace kivoui {
namespace {

using core::AppContext;
using core::ViewContext;
using testing::TestApp;

// The render count sits behind a shared pointer, so the const render can raise it and a test can
// read it without reaching into the view.
class Counting : public core::View {
 public:
  explicit Counting(std::shared_ptr<int> renders) : renders_(std::move(renders)) {}
  std::string_view ui_name() const override { return "Counting"; }
  elements::ElementPtr render(const AppContext&) const override {
    ++*renders_;
    return std::make_unique<elements::Empty>();
  }
  // Kept in the view itself, unlike the render count, so a test can read it only from the view
  // object that the closed window's record still carries.
  void on_window_closing(ViewContext&) override { ++closing; }
  int closing = 0;

 private:
  std::shared_ptr<int> renders_;
};

// Opens one window whose root is a Counting view. Members are destroyed in reverse order, so the
// root handle goes before the app it belongs to.
struct OneWindow {
  TestApp t;
  std::shared_ptr<int> renders = std::make_shared<int>(0);
  WindowId id;
  std::optional<core::ViewHandle<Counting>> root;
  OneWindow() {
    t.update([&](AppContext& cx) {
      // The builder can copy renders here because its member initializer has run before the
      // constructor body.
      auto [w, r] = cx.add_window<Counting>({}, [&](ViewContext&) { return Counting(renders); });
      id = w;
      root = r;
    });
  }
};

TEST(Windows, NotifyingTwiceRendersOnceAndDrawsOneFrame) {
  OneWindow w;
  // Opening the window accounts for this first render.
  EXPECT_EQ(*w.renders, 1);
  std::size_t drawn = w.t.window(w.id)->drawn.size();
  // Both notifications fall into one update, so they are applied together when it ends: the render
  // count goes from 1 to 2, not to 3.
  w.t.update([&](AppContext& cx) {
    cx.notify_view(w.id, w.root->id());
    cx.notify_view(w.id, w.root->id());
  });
  EXPECT_EQ(*w.renders, 2);
  EXPECT_EQ(w.t.window(w.id)->drawn.size(), drawn + 1);
}

TEST(Windows, RedrawCountsAreReportedWhenTheFrameIsDrawn) {
  OneWindow w;
  w.t.update([&](AppContext& cx) {
    cx.redraw_frame(w.id, std::nullopt);
    cx.redraw_frame(w.id, std::nullopt);
    // A lower bound, since opening the window may already have added to the count; frame_drawn
    // must still bring it back to exactly 0.
    EXPECT_GE(cx.redraw_count(w.id), 2u);
    cx.frame_drawn(w.id);
    EXPECT_EQ(cx.redraw_count(w.id), 0u);
  });
}

TEST(Windows, FrameTimersRequestAFrameOnce) {
  // Declared before the window, so the clock is under the test's control from the start and until
  // the window is gone.
  testing::ManualClock clock;
  OneWindow w;
  w.t.update([&](AppContext& cx) {
    Instant soon = monotonic_now() + std::chrono::milliseconds(10);
    cx.request_frame_at(w.id, soon);
    cx.request_frame_at(w.id, soon + std::chrono::milliseconds(5));  // a repaint is already due earlier
  });
  std::size_t drawn = w.t.window(w.id)->drawn.size();
  // The clock has not moved yet, so neither deadline is due and no work is run.
  EXPECT_EQ(w.t.app->run_until_idle(), 0u);
  // 20 ms passes both the 10 ms and the 15 ms deadline. One unit of work and one new frame show
  // that the later request left no second timer behind.
  clock.advance(std::chrono::milliseconds(20));
  EXPECT_EQ(w.t.app->run_until_idle(), 1u);
  EXPECT_EQ(w.t.window(w.id)->drawn.size(), drawn + 1);
}

TEST(Windows, ZeroSizedWindowsAreNotRendered) {
  OneWindow w;
  w.t.window(w.id)->set_size({0, 0});
  // Taken after the resize, so the comparison covers only the notification.
  std::size_t drawn = w.t.window(w.id)->drawn.size();
  w.t.update([&](AppContext& cx) { cx.notify_view(w.id, w.root->id()); });
  EXPECT_EQ(w.t.window(w.id)->drawn.size(), drawn);
}

TEST(Windows, ClosingHandsTheWindowToTheCallbackAndReopenRestoresIt) {
  OneWindow w;
  // The callback moves the record in here, which keeps the closed window and its views alive until
  // they are handed back.
  std::optional<core::ClosedWindow> kept;
  w.t.update([&](AppContext& cx) {
    cx.set_window_closed_callback([&](std::optional<core::ClosedWindow> closed, AppContext&) { kept = std::move(closed); });
  });
  w.t.app->close_window(w.id);
  ASSERT_TRUE(kept);
  w.t.app->read([&](const AppContext& cx) {
    EXPECT_FALSE(cx.window(w.id));
    EXPECT_FALSE(cx.presenter(w.id));
    EXPECT_EQ(cx.remembered_window_bounds(), kept->bounds);
  });
  // The map holds views by their base type. The cast is valid because this id belongs to the root,
  // which was created as a Counting.
  EXPECT_EQ(static_cast<const Counting&>(*kept->window->views.at(w.root->id())).closing, 1);
  int before = *w.renders;
  // The record is moved out, so kept still holds a value afterwards but its contents must not be
  // read again.
  w.t.update([&](AppContext& cx) { cx.reopen_closed_window(std::move(*kept)); });
  EXPECT_GT(*w.renders, before);
  // The view comes back under its old id, so ids held from before the close still find it.
  w.t.app->read([&](const AppContext& cx) { EXPECT_TRUE(cx.has_view(w.id, w.root->id())); });
}

TEST(Windows, ClosingAnUnknownWindowGivesNoRecord) {
  OneWindow w;
  // Needed next to record, which starts out empty: without the flag, a callback that never ran
  // would look the same as one that was given no record.
  bool called = false;
  std::optional<core::ClosedWindow> record;
  w.t.update([&](AppContext& cx) {
    cx.set_window_closed_callback([&](std::optional<core::ClosedWindow> closed, AppContext&) {
      called = true;
      record = std::move(closed);
    });
  });
  w.t.app->close_window(WindowId{987654});
  EXPECT_TRUE(called);
  EXPECT_FALSE(record);
}

}  // namespace
}  // namespace kivoui

namespace kivoui {
namespace {

// Root > (Pane > Leaf), Side: rendered through child views.
class Tree : public core::View {
 public:
  // The name is stored as a bare pointer, so it must outlive the view; the tests pass string
  // literals.
  Tree(const char* name, std::vector<core::ViewHandle<Tree>> children) : name_(name), children_(std::move(children)) {}
  std::string_view ui_name() const override { return name_; }
  elements::ElementPtr render(const AppContext&) const override {
    elements::Stack stack;
    // Children are stacked in list order, and the debugger's rows are expected in that same order,
    // each child's own subtree before its next sibling.
    for (const auto& child : children_) stack.child(std::make_unique<presenter::ChildView>(child.id()));
    return stack.finish();
  }

 private:
  const char* name_;
  std::vector<core::ViewHandle<Tree>> children_;
};

TEST(ViewTreeDebugger, OpensBesideTheParentListingItsViewTree) {
  TestApp t({1000, 700});
  WindowId parent;
  t.update([&](AppContext& cx) {
    auto [w, root] = cx.add_window<Tree>({}, [&](ViewContext& vc) {
      // Leaves are made first because a parent takes its children's handles when it is
      // constructed; the root is returned last.
      auto leaf = vc.app.add_view<Tree>(vc.window_id(), [](ViewContext&) { return Tree("Leaf", {}); });
      auto pane = vc.app.add_view<Tree>(vc.window_id(), [&](ViewContext&) { return Tree("Pane", {leaf}); });
      auto side = vc.app.add_view<Tree>(vc.window_id(), [](ViewContext&) { return Tree("Side", {}); });
      return Tree("Root", {pane, side});
    });
    parent = w;
    // Records the parent's bounds, from which the debugger window is placed.
    cx.on_window_moved(parent, Rect::from_origin_size({0, 100}, {1000, 700}));
  });
  std::optional<WindowId> first, second;
  t.update([&](AppContext& cx) {
    first = cx.open_view_tree_debugger(parent);
    second = cx.open_view_tree_debugger(parent);
  });
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  t.app->read([&](const AppContext& cx) {
    // The debugger lies 20 inside the parent's right and top edges: 640 + 340 = 980 against 1000,
    // and 120 against 100.
    EXPECT_EQ(cx.window_bounds(*first), Rect::from_origin_size({640, 120}, {340, 540}));
    // A second call opens another window at the same place rather than reusing or shifting the
    // first.
    EXPECT_EQ(cx.window_bounds(*second), cx.window_bounds(*first));
    EXPECT_TRUE(cx.is_debugger_window(*first));
    const auto& options = t.windows->opened.back().second;
    EXPECT_EQ(options.title, "View Tree Debugger");
    EXPECT_TRUE(options.hide_title_bar);
    auto root = cx.root_view_id(*first);
    ASSERT_TRUE(root);
    // Only the root's id is available, so a typed handle is built from it; the type named here
    // must be the one the root really has.
    const auto& debug_root = cx.read_view(core::ViewHandle<debug::DebugRootView>::create(cx.ref_counts(), *first, *root));
    EXPECT_TRUE(debug_root.keymap_context(cx).identifiers.contains("DebugRootView"));
    const auto& list = cx.read_view(debug_root.hosted());
    std::vector<std::string> labels;
    // Cuts each label after the name, dropping the rest. Each name has four letters and each level
    // indents by two, so Leaf at depth 2 keeps 2 * 2 + 4 = 8 characters.
    for (const auto& row : list.rows()) labels.push_back(debug::ViewTreeDebugView::row_label(row).substr(0, row.depth * 2 + 4));
    EXPECT_EQ(labels, (std::vector<std::string>{"Root", "  Pane", "    Leaf", "  Side"}));
  });
}

TEST(ViewTreeDebugger, RowsAreDrawnAndAClickHighlightsTheirView) {
  TestApp t({1000, 700});
  WindowId parent;
  EntityId pane;
  t.update([&](AppContext& cx) {
    parent = cx.add_window<Tree>({}, [&](ViewContext& vc) {
                 auto child = vc.app.add_view<Tree>(vc.window_id(), [](ViewContext&) { return Tree("Pane", {}); });
                 // Set while the window is being built, so the id is known by the time the
                 // highlight is checked.
                 pane = child.id();
                 return Tree("Root", {child});
               }).first;
    cx.on_window_moved(parent, Rect::from_origin_size({0, 0}, {1000, 700}));
  });
  std::optional<WindowId> debugger;
  t.update([&](AppContext& cx) { debugger = cx.open_view_tree_debugger(parent); });
  ASSERT_TRUE(debugger);
  // Drawn in the framework's default family without any set-up: "Root (EntityId(n))" and
  // "  Pane (...)" in white.
  const auto& glyphs = t.window(*debugger)->last_scene()->layers().back().glyphs;
  ASSERT_GT(glyphs.size(), 20u);
  EXPECT_EQ(glyphs[0].color, Color::white());
  // No highlight exists before the click, so the overlay found later must come from it.
  EXPECT_TRUE(t.window(parent)->last_scene()->overlay_layers().empty());

  // The second row, below the 25 + 8 of padding and one 13 x 1.2 row.
  const Vec2 row{20, 33 + 15.6f + 7};
  // The pointer is at y = 55.6, inside the second row, which runs from 48.6 to 64.2.
  t.window(*debugger)->callbacks.event(testing::mouse_moved(row));
  // Looks up the last scene on each call, so it sees the frame drawn after the latest event.
  // Rectangles whose background is not a plain colour are skipped.
  auto teal_rows = [&] {
    int n = 0;
    for (const auto& layer : t.window(*debugger)->last_scene()->layers())
      for (const auto& r : layer.rects)
        if (auto* c = std::get_if<Color>(&r.background); c && *c == Color{0, 143, 143, 255}) ++n;
    return n;
  };
  EXPECT_EQ(teal_rows(), 1);  // the hovered row
  t.window(*debugger)->callbacks.event(testing::mouse_down(row));
  t.window(*debugger)->callbacks.event(testing::mouse_up(row));
  const auto& overlays = t.window(parent)->last_scene()->overlay_layers();
  ASSERT_EQ(overlays.size(), 1u);  // the highlight around the pane
  t.app->read([&](const AppContext& cx) { EXPECT_EQ(cx.presenter(parent)->borrow()->highlighted_view(), pane); });
}

TEST(ViewTreeDebugger, NeedsAParentWithRecordedBounds) {
  TestApp t;
  // This id was never given bounds, so there is nothing to place a debugger beside and no window
  // id is returned.
  t.update([&](AppContext& cx) { EXPECT_FALSE(cx.open_view_tree_debugger(WindowId{999})); });
}

}  // namespace
}  // namespace kivoui

#include <filesystem>
#include <fstream>

#include "assets/bundled_files.h"
#include "elements/image.h"

namespace kivoui {
namespace {

class Picture : public core::View {
 public:
  explicit Picture(std::string path) : path_(std::move(path)) {}
  std::string_view ui_name() const override { return "Picture"; }
  elements::ElementPtr render(const AppContext&) const override {
    return elements::Image(assets::AssetSource::local_file(path_)).fit(image_cache::ImageFit::Contain).finish();
  }

 private:
  std::string path_;
};

TEST(Windows, APictureStillLoadingBringsAFrameWhenItArrives) {
  // The process id in the name keeps test runs at the same time from sharing, and removing, one
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("kivo-picture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto bytes = assets::bundled_file("bundled/png/blue.png");
  ASSERT_TRUE(bytes);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the view asks for the file.
  std::ofstream(dir / "blue.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());

  TestApp t;
  WindowId window;
  t.update([&](AppContext& cx) {
    window = cx.add_window<Picture>({}, [&](ViewContext&) { return Picture((dir / "blue.png").string()); }).first;
  });
  // Counts the images in the newest frame and gives 0 when nothing has been drawn yet, so it can
  // be polled at any moment.
  auto drawn_images = [&] {
    const auto& frames = t.window(window)->drawn;
    return frames.empty() ? 0u : frames.back()->layers()[0].images.size();
  };
  EXPECT_EQ(drawn_images(), 0u);  // still loading at the first frame
  // Nothing notifies the view here: the frame that shows the picture has to be brought about by
  // the load finishing.
  t.run_until([&] { return drawn_images() == 1; });
  EXPECT_EQ(drawn_images(), 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kivoui
