// The small shared builders: their boxes, the icon colour of a gradient fill, a list icon's
// absence, and the hoverable item's pointer.
#include <gtest/gtest.h>

#include "../../../ui/tests/element_harness.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "terminal/view/small_elements.h"

namespace kivo::terminal::view {
namespace {

using namespace kivoui;
using kivo_core::ui::color::Fill;

// The colours average to (0 + 100) / 2 = 50, (100 + 200) / 2 = 150 and (200 + 0) / 2 = 100. The
// alpha is 255, not the mean of 100 and 50.
TEST(SmallElements, TheTerminalIconTakesAGradientsMeanColourAndFourToItsRight) {
  kivoui::testing::Harness h;
  h.mount(terminal_icon(12, Fill(kivo_core::ui::color::VerticalGradient{Color{0, 100, 200, 100}, Color{100, 200, 0, 50}})));
  Vec2 size;
  std::vector<scene::SceneIcon> icons;
  // The icon may be absent from the first frames, so frames are drawn until one holds it. The size
  // comes from that same frame, and a scene without layers counts as having no icons.
  h.t.run_until([&] {
    size = h.frame(elements::SizeConstraint::loose({800, 600}));
    icons = h.scene->layers().empty() ? std::vector<scene::SceneIcon>{} : h.scene->layers()[0].icons;
    return !icons.empty();
  });
  EXPECT_EQ(size, (Vec2{16, 12}));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].color, (Color{50, 150, 100, 255}));
  // The drawn icon stays 12 square; the 4 extra in the element's width are space beside it.
  EXPECT_EQ(icons[0].bounds.size(), (Vec2{12, 12}));
}

TEST(SmallElements, TheColumnKeepsItsMarginWithOrWithoutALeadingElement) {
  kivoui::testing::Harness h;
  h.mount(leading_element_column(nullptr, std::make_unique<elements::Spacer>(Vec2{100, 20})));
  // The column adds 32 in each direction: 100 + 32 = 132 and 20 + 32 = 52. A null leading element
  // adds neither height nor a gap.
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({800, 600})), (Vec2{132, 52}));
  h.mount(leading_element_column(std::make_unique<elements::Spacer>(Vec2{10, 10}),
                                 std::make_unique<elements::Spacer>(Vec2{100, 20})));
  // The leading element adds its height of 10 and a gap of 4, so 52 becomes 66. The width stays at
  // 132 because 10 is narrower than the content's 100.
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({800, 600})), (Vec2{132, 66}));
}

TEST(SmallElements, ALeadingIconOnlyWithAnIconAndTheSharingIconIsTwelveSquare) {
  // Without an icon the builder returns null, not an empty element, so a caller has to check
  // before using the result.
  EXPECT_EQ(leading_icon(std::nullopt, Fill::solid(Color::white())), nullptr);
  kivoui::testing::Harness h;
  auto row = elements::Flex::row();
  row.child(leading_icon(ListItemIcon{ui_components::Icon::gear, std::nullopt}, Fill::solid(Color::white())));
  h.mount(row.finish());
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({800, 600})).y, 12);
  model::grid::TerminalColors colors;
  colors.normal[1] = Color{200, 10, 10, 0};
  h.mount(sharing_icon(colors));
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({800, 600})), (Vec2{12, 12}));
}

TEST(SmallElements, AHoverableItemShowsThePointingHand) {
  kivoui::testing::Harness h;
  elements::MouseStateHandle state;
  h.mount(hoverable_item_element(state, [] { return std::make_unique<elements::Spacer>(Vec2{100, 20}); }));
  // The frame has to come before the pointer event, since the layout decides whether (10, 10) lies
  // over the item.
  h.frame(elements::SizeConstraint::loose({800, 600}));
  h.send(event::MouseMoved{{10, 10}});
  ASSERT_TRUE(h.last_result);
  const auto* set = std::get_if<presenter::CursorRequest::Set>(&h.last_result->cursor.value);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->shape, CursorShape::PointingHand);
  // The hover is recorded in the state handle passed to the builder, so the test can read it from
  // outside the element.
  EXPECT_TRUE(state.with([](const elements::MouseState& s) { return s.is_hovered; }));
}

}  // namespace
}  // namespace kivo::terminal::view
