/*
 * Mounts key caps and hover tooltips in a component harness, lays them out in a fixed frame and
 * checks the rectangles and glyphs that were painted. Nothing is compared with stored images:
 * positions, colours and glyph counts are worked out from the style values given. The tooltip case
 * has to render again after the mouse event, since the tooltip is added while the tree is built
 * from the shared hover handle.
 */
#include <gtest/gtest.h>

#include "ui_components/component_harness.h"
#include "elements/empty.h"
#include "ui_components/hover_tooltip.h"
#include "ui_components/keyboard_shortcut.h"
#include "ui_components/styled_box.h"

namespace kivoui::ui_components {
namespace {

using kivo_core::ui::style::PaintFill;

// Both tests of the shortcut rely on these numbers: height 24, a left margin of 3, and a font
// colour unlike the background.
UiComponentStyles cap_style(fonts::FamilyId family) {
  UiComponentStyles s;
  s.font_family = family;
  s.font_size = 10;
  s.height = 24;
  s.padding = kivo_core::ui::style::Lengths{0, 0, 6, 6};
  s.margin = kivo_core::ui::style::Lengths{0, 0, 3, 0};
  s.background = PaintFill{PaintFill::Solid{{1, 2, 3, 255}}};
  s.font_color = Color{200, 0, 0, 255};
  return s;
}

TEST(KeyboardShortcut, OneCapPerPartOrOneJoinedCap) {
  testing::ComponentHarness h;
  auto keystroke = *keymap::Keystroke::parse("ctrl-shift-k");
  h.mount(KeyboardShortcut(keystroke, cap_style(h.hack)).build());
  h.frame(elements::SizeConstraint::loose({800, 600}));
  std::vector<scene::SceneRect> caps;
  // Boxes used for layout alone also yield rects, with no background, so only filled ones count as
  // caps.
  for (const auto& r : h.rects())
    if (!std::holds_alternative<std::monostate>(r.background)) caps.push_back(r);
  ASSERT_EQ(caps.size(), 3u);  // Ctrl, Shift, K
  float right = 0;
  for (const auto& cap : caps) {
    EXPECT_FLOAT_EQ(cap.bounds.height(), 24);
    // The first cap starts at x = 3, and each later one 3 px after its neighbour's right edge, so
    // no other gap may creep in.
    EXPECT_FLOAT_EQ(cap.bounds.min.x, right + 3);  // each cap keeps its left margin
    right = cap.bounds.max.x;
  }
  // One glyph per character: "Ctrl", "Shift" and "K".
  EXPECT_EQ(h.glyphs().size(), 4u + 5u + 1u);
  // The label sits centred in the cap's fixed height, in the style's colour.
  const auto glyph = h.glyphs().front();
  EXPECT_EQ(glyph.color, (Color{200, 0, 0, 255}));
  EXPECT_GT(glyph.position.y, caps[0].bounds.min.y + 7);
  EXPECT_LT(glyph.position.y, caps[0].bounds.max.y - 3);

  // One text, without caps.
  h.mount(KeyboardShortcut(keystroke, cap_style(h.hack)).build_single_text());
  h.frame(elements::SizeConstraint::loose({800, 600}));
  for (const auto& r : h.rects()) EXPECT_TRUE(std::holds_alternative<std::monostate>(r.background));
  // The two spaces are glyphs as well, giving 12 instead of the caps' 10.
  EXPECT_EQ(h.glyphs().size(), std::string("Ctrl Shift K").size());
}

TEST(HoverTooltip, AppearsAtItsPlacementWhileHovered) {
  testing::ComponentHarness h;
  kivo_core::ui::builder::UiBuilder builder;
  builder.ui_font_family = h.hack;
  // Lives outside render so that the hover state outlasts each remount.
  elements::MouseStateHandle hover;
  UiComponentStyles override_style;
  override_style.background = PaintFill{PaintFill::Solid{{9, 9, 9, 255}}};
  auto render = [&] {
    UiComponentStyles child_style;
    child_style.width = 40;
    child_style.height = 20;
    child_style.background = PaintFill{PaintFill::Solid{{50, 50, 50, 255}}};
    auto child = styled_box(std::make_unique<elements::Empty>(), child_style);
    h.mount(with_hover_tooltip(builder, hover, std::move(child), "Copy", override_style, TooltipPlacement::EndEnd,
                               TooltipPlacement::StartStart, {4, 2}));
    h.frame(elements::SizeConstraint::loose({800, 600}), {100, 100});
  };
  render();
  ASSERT_EQ(h.rects().size(), 1u);  // only the child
  // The child covers x 100 to 140 and y 100 to 120, so this point is inside it.
  h.send(event::MouseMoved{{110, 110}});
  render();
  // The corner at (140, 120) plus the offset (4, 2) gives (144, 122).
  auto rects = h.rects();
  ASSERT_EQ(rects.size(), 2u);
  // The tooltip's top-left meets the child's bottom-right, moved by the offset.
  EXPECT_EQ(rects[1].bounds.min, (Vec2{144, 122}));
  EXPECT_EQ(std::get<Color>(rects[1].background), (Color{9, 9, 9, 255}));  // the override wins
  EXPECT_TRUE(rects[1].border.any_side());                                // the tooltip box keeps its border
  EXPECT_EQ(h.glyphs().size(), 4u);
}

}  // namespace
}  // namespace kivoui::ui_components
