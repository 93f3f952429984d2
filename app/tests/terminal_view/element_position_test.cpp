/*
 * Checks that an element wrapped in SavePosition can have its bounds looked up by name, in its own
 * window and under the exact name, and that ligature rendering needs both its argument and the
 * feature flag. The position test opens a window, builds one frame of it, and then reads the
 * bounds back through the app context.
 */
#include "terminal/view/element_position.h"

#include <gtest/gtest.h>

#include "../../../ui/tests/test_app.h"
#include "elements/empty.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "features/feature_flag.h"

namespace kivo::terminal::view {
namespace {

using namespace kivoui;

struct ButtonRow final : core::View {
  std::string_view ui_name() const override { return "ButtonRow"; }
  elements::ElementPtr render(const core::AppContext&) const override {
    // The strict constraint fixes the size, so the empty child still yields the width of 30
    // expected below.
    auto button = std::make_unique<elements::ConstrainedBox>(std::make_unique<elements::Empty>(),
                                                             elements::SizeConstraint::strict({30, 20}));
    return std::make_unique<elements::SavePosition>(std::move(button), "new_tab_button");
  }
};

TEST(ElementPosition, OnlyNamesPaintedInThatWindowHaveAPosition) {
  kivoui::testing::TestApp t;
  auto window = t.update([](core::AppContext& cx) {
    return cx.add_window<ButtonRow>({}, [](core::ViewContext&) { return ButtonRow{}; }).first;
  });
  t.app->read([&](const core::AppContext& cx) {
    EXPECT_FALSE(element_position(cx, WindowId{window.value + 100}, "new_tab_button"));  // no such window
  });
  // Laying out and painting the frame is what records the bounds, so this step must come before
  // the lookup that expects them.
  t.update([&](core::AppContext& cx) { (void)cx.build_window_frame(window); });
  t.app->read([&](const core::AppContext& cx) {
    auto bounds = element_position(cx, window, "new_tab_button");
    ASSERT_TRUE(bounds);
    EXPECT_FLOAT_EQ(bounds->width(), 30);
    EXPECT_FALSE(element_position(cx, window, "new_tab_butto"));  // names compare exactly
  });
}

TEST(LigatureRendering, NeedsTheSettingAndTheFlag) {
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::Override;
  kivo_core::features::set_override(FeatureFlag::Ligatures, Override::forced_off);
  EXPECT_FALSE(is_ligature_rendering_enabled(true));
  kivo_core::features::set_override(FeatureFlag::Ligatures, Override::forced_on);
  EXPECT_TRUE(is_ligature_rendering_enabled(true));
  EXPECT_FALSE(is_ligature_rendering_enabled(false));
  // The override outlives this test, so it is put back to none for tests that run later.
  kivo_core::features::set_override(FeatureFlag::Ligatures, Override::none);
}

}  // namespace
}  // namespace kivo::terminal::view
