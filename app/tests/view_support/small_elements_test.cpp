// The terminal icon and the leading-element column: their boxes.
#include <gtest/gtest.h>

#include "../../../ui/tests/element_harness.h"
#include "elements/empty.h"
#include "terminal/view/small_elements.h"

namespace kivo::terminal::view {
namespace {

using namespace kivoui;
using kivo_core::ui::color::Fill;

TEST(SmallElements, TheTerminalIconIsSquareWithFourToItsRight) {
  kivoui::testing::Harness h;
  h.mount(terminal_icon(12, Fill(kivo_core::ui::color::VerticalGradient{Color{0, 100, 200, 100}, Color{100, 200, 0, 50}})));
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({800, 600})), (Vec2{16, 12}));
}

TEST(SmallElements, TheColumnKeepsItsMarginWithOrWithoutALeadingElement) {
  kivoui::testing::Harness h;
  h.mount(leading_element_column(nullptr, std::make_unique<elements::Spacer>(Vec2{100, 20})));
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({800, 600})), (Vec2{132, 52}));
  h.mount(leading_element_column(std::make_unique<elements::Spacer>(Vec2{10, 10}),
                                 std::make_unique<elements::Spacer>(Vec2{100, 20})));
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({800, 600})), (Vec2{132, 66}));
}

}  // namespace
}  // namespace kivo::terminal::view
