/*
 * Paints hover buttons and hover surfaces with preset mouse flags and inspects the filled
 * rectangles that come out. Both tests wrap the same face, so a changed colour or radius can be
 * told from the face's own. Flags go into the state before rendering, and a new state for each
 * case keeps one case from affecting the next.
 */
#include "terminal/view/hover_elements.h"

#include <gtest/gtest.h>

#include "terminal_view/view_harness.h"
#include "elements/empty.h"
#include "elements/size_elements.h"
#include "ui/theme/theme_colors.h"

namespace kivo::terminal::view {
namespace {

using namespace kivoui;
namespace theme = kivo_core::ui::theme;

// A 40 x 20 button face with a corner radius and background of its own.
elements::Container face() {
  // Empty draws nothing itself; the strict box gives it the 40 by 20 extent that the edge
  // positions below rely on.
  auto body = std::make_unique<elements::ConstrainedBox>(std::make_unique<elements::Empty>(),
                                                         elements::SizeConstraint::strict({40, 20}));
  elements::Container c(std::move(body));
  c.with_corner_radius(scene::CornerRadius::points(2)).with_background(Color{1, 2, 3, 255});
  return c;
}

void set_flags(elements::MouseStateHandle& state, bool hovered, bool pressed) {
  // A press is held as an optional, so it is cleared with nullopt rather than with a zero.
  state.with([&](elements::MouseState& s) {
    s.is_hovered = hovered;
    s.pending_press = pressed ? std::optional<std::uint32_t>(1) : std::nullopt;
  });
}

TEST(HoverButton, TintsAndRoundsWhileHoveredOrPressedAndShowsTheTooltipOnlyOnHover) {
  testing::ViewHarness h;
  const Color tint = theme::foreground_overlay_10(h.appearance.theme);
  struct Case {
    bool hovered, pressed;
    TooltipSide side;
    bool tinted, tooltip;
  };
  for (const Case& c : {
           Case{false, false, TooltipSide::Below, false, false},
           Case{false, true, TooltipSide::Below, true, false},  // pressed: tint, but no tooltip
           Case{true, false, TooltipSide::Below, true, true},
           Case{true, true, TooltipSide::Above, true, true},
       }) {
    SCOPED_TRACE(::testing::Message() << c.hovered << c.pressed);
    elements::MouseStateHandle state;
    set_flags(state, c.hovered, c.pressed);
    h.paint(render_hover_button(state, face(), "Copy", c.side, h.appearance));
    auto rects = h.filled_rects();
    // The tooltip adds one filled box after the button's. This check has to stop the test on a
    // mismatch, because rects[0] and rects[1] are indexed below.
    ASSERT_EQ(rects.size(), c.tooltip ? 2u : 1u);
    const auto& button = rects[0];
    EXPECT_EQ(button.bounds.min, (Vec2{100, 100}));
    EXPECT_EQ(std::get<Color>(button.background), c.tinted ? tint : (Color{1, 2, 3, 255}));
    // The tint comes with a radius of 5 that replaces the face's 2; an idle button keeps both the
    // colour and the radius it was given.
    EXPECT_FLOAT_EQ(button.corner_radius[0].value, c.tinted ? 5 : 2);
    if (!c.tooltip) continue;
    const auto& tip = rects[1].bounds;
    if (c.side == TooltipSide::Below) {
      EXPECT_FLOAT_EQ(tip.min.y, 125);  // 5 below the button's bottom edge at 120
    } else {
      EXPECT_FLOAT_EQ(tip.max.y, 95);  // 5 above its top edge at 100
    }
  }
}

TEST(HoverSurface, AlwaysTintedAndStrongerUnderThePointer) {
  testing::ViewHarness h;
  for (bool hovered : {false, true}) {
    elements::MouseStateHandle state;
    set_flags(state, hovered, false);
    h.paint(render_hover_surface(state, face(), h.appearance.theme));
    auto rects = h.filled_rects();
    ASSERT_EQ(rects.size(), 1u);
    // The face's own background is replaced even when the pointer is away: overlay 5 at rest,
    // overlay 10 under the pointer.
    EXPECT_EQ(std::get<Color>(rects[0].background),
              hovered ? theme::foreground_overlay_10(h.appearance.theme) : theme::foreground_overlay_5(h.appearance.theme));
    EXPECT_FLOAT_EQ(rects[0].corner_radius[0].value, 2);  // the caller's radius stays
  }
}

}  // namespace
}  // namespace kivo::terminal::view
