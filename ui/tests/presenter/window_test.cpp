// Window bookkeeping: invalidation passes, frame timers, redraw counting, closing and reopening.
#include <gtest/gtest.h>

#include "elements/empty.h"
#include "test_app.h"

namespace kivoui {
namespace {

using core::AppContext;
using core::ViewContext;
using testing::TestApp;

class Counting : public core::View {
 public:
  explicit Counting(std::shared_ptr<int> renders) : renders_(std::move(renders)) {}
  std::string_view ui_name() const override { return "Counting"; }
  elements::ElementPtr render(const AppContext&) const override {
    ++*renders_;
    return std::make_unique<elements::Empty>();
  }
  void on_window_closing(ViewContext&) override { ++closing; }
  int closing = 0;

 private:
  std::shared_ptr<int> renders_;
};

struct OneWindow {
  TestApp t;
  std::shared_ptr<int> renders = std::make_shared<int>(0);
  WindowId id;
  std::optional<core::ViewHandle<Counting>> root;
  OneWindow() {
    t.update([&](AppContext& cx) {
      auto [w, r] = cx.add_window<Counting>({}, [&](ViewContext&) { return Counting(renders); });
      id = w;
      root = r;
    });
  }
};

TEST(Windows, NotifyingTwiceRendersOnceAndDrawsOneFrame) {
  OneWindow w;
  EXPECT_EQ(*w.renders, 1);
  std::size_t drawn = w.t.window(w.id)->drawn.size();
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
    EXPECT_GE(cx.redraw_count(w.id), 2u);
    cx.frame_drawn(w.id);
    EXPECT_EQ(cx.redraw_count(w.id), 0u);
  });
}

TEST(Windows, FrameTimersRequestAFrameOnce) {
  testing::ManualClock clock;
  OneWindow w;
  w.t.update([&](AppContext& cx) {
    Instant soon = monotonic_now() + std::chrono::milliseconds(10);
    cx.request_frame_at(w.id, soon);
    cx.request_frame_at(w.id, soon + std::chrono::milliseconds(5));  // a repaint is already due earlier
  });
  std::size_t drawn = w.t.window(w.id)->drawn.size();
  EXPECT_EQ(w.t.app->run_until_idle(), 0u);
  clock.advance(std::chrono::milliseconds(20));
  EXPECT_EQ(w.t.app->run_until_idle(), 1u);
  EXPECT_EQ(w.t.window(w.id)->drawn.size(), drawn + 1);
}

TEST(Windows, ZeroSizedWindowsAreNotRendered) {
  OneWindow w;
  w.t.window(w.id)->set_size({0, 0});
  std::size_t drawn = w.t.window(w.id)->drawn.size();
  w.t.update([&](AppContext& cx) { cx.notify_view(w.id, w.root->id()); });
  EXPECT_EQ(w.t.window(w.id)->drawn.size(), drawn);
}

TEST(Windows, ClosingHandsTheWindowToTheCallbackAndReopenRestoresIt) {
  OneWindow w;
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
  EXPECT_EQ(static_cast<const Counting&>(*kept->window.views.at(w.root->id())).closing, 1);
  int before = *w.renders;
  w.t.update([&](AppContext& cx) { cx.reopen_closed_window(std::move(*kept)); });
  EXPECT_GT(*w.renders, before);
  w.t.app->read([&](const AppContext& cx) { EXPECT_TRUE(cx.has_view(w.id, w.root->id())); });
}

TEST(Windows, ClosingAnUnknownWindowGivesNoRecord) {
  OneWindow w;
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
