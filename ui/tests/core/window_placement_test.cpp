// Where a new main window opens relative to the active one.
#include <gtest/gtest.h>

#include "elements/empty.h"
#include "test_app.h"

namespace kivoui::core {
namespace {

// Checks which bounds and style a new window gets, given an optional requested rectangle and the
// windows already open. With none open, a request stands and no request gives the default.
// Otherwise a missing request, or one equal to an open window's rectangle, yields the active
// window's bounds with the cascade style. The order in which windows are opened matters, as it
// decides which is active.
struct Blank : View {
  std::string_view ui_name() const override { return "Blank"; }
  elements::ElementPtr render(const AppContext&) const override { return std::make_unique<elements::Empty>(); }
};

using Options = platform::WindowOptions;

WindowId open_at(testing::TestApp& t, Rect rect) {
  Options options;
  options.bounds = Options::ExactPosition{rect};
  return t.update([&](AppContext& cx) {
    WindowId id = cx.add_window<Blank>(options, [](ViewContext&) { return Blank{}; }).first;
    cx.on_window_moved(id, rect);  // the platform reports where it went
    return id;
  });
}

TEST(WindowPlacementTest, NewWindowsCascadeFromTheActiveOne) {
  testing::TestApp t;
  auto placement = [&](std::optional<Rect> q) { return t.update([&](AppContext& cx) { return cx.new_window_placement(q); }); };
  auto [bounds, style] = placement(std::nullopt);
  EXPECT_TRUE(std::holds_alternative<Options::Default>(bounds));
  EXPECT_EQ(style, Options::normal_style);
  const Rect q{{10, 10}, {400, 300}};
  EXPECT_EQ(std::get<Options::ExactPosition>(placement(q).first).rect, q) << "no active window: the request stands";

  const Rect inactive_rect{{50, 50}, {650, 450}}, active_rect{{100, 100}, {900, 700}};
  open_at(t, inactive_rect);
  open_at(t, active_rect);  // the test window system activates the last opened window
  std::tie(bounds, style) = placement(std::nullopt);
  EXPECT_EQ(std::get<Options::ExactPosition>(bounds).rect, active_rect);
  EXPECT_EQ(style, Options::cascade_style);
  // The request matches the inactive window, yet the answer is the active one's rectangle:
  // occupancy is not limited to the active window, but the cascade starts from it.
  std::tie(bounds, style) = placement(inactive_rect);
  EXPECT_EQ(std::get<Options::ExactPosition>(bounds).rect, active_rect) << "an occupied request cascades instead";
  EXPECT_EQ(style, Options::cascade_style);
  // Differs from inactive_rect only in its last coordinate, 450.5 against 450, so a request that
  // merely overlaps an open window still counts as free.
  const Rect free_rect{{50, 50}, {650, 450.5f}};
  std::tie(bounds, style) = placement(free_rect);
  EXPECT_EQ(std::get<Options::ExactPosition>(bounds).rect, free_rect);
  EXPECT_EQ(style, Options::normal_style);
}

}  // namespace
}  // namespace kivoui::core
