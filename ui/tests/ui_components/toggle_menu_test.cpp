#include "ui_components/toggle_menu/toggle_menu.h"

#include <gtest/gtest.h>

#include "ui_components/component_harness.h"

namespace kivoui::ui_components {
namespace {

using kivo_core::ui::builder::ThreeStyles;
using kivo_core::ui::style::PaintFill;

ToggleMenu menu(ToggleMenuState state, std::optional<std::size_t> default_selection) {
  return ToggleMenu({"Left", "Center", "Right"}, nullptr, {}, std::move(state), default_selection);
}

TEST(ToggleMenu, StoredSelectionOutsideTheOptionsFallsBackToTheDefault) {
  ToggleMenuState state;
  state.select(5);
  auto toggle = menu(state, 1);
  EXPECT_EQ(state.get().current, std::nullopt);
  EXPECT_EQ(toggle.highlighted(), 1u);
}

TEST(ToggleMenuDeathTest, DefaultOutsideTheOptionsStopsWhenPainted) {
  ToggleMenuState state;
  auto toggle = menu(state, 7);
  EXPECT_EQ(state.get().current, std::nullopt);
  EXPECT_DEATH((void)toggle.highlighted(), "index out of bounds");
}

constexpr Color rest{10, 10, 10, 255};
constexpr Color highlighted{20, 20, 20, 255};
constexpr Color hovered{30, 30, 30, 255};

ThreeStyles styles(fonts::FamilyId family) {
  ThreeStyles s;
  for (auto [style, color] : {std::pair{&s.first, rest}, {&s.second, highlighted}, {&s.third, hovered}}) {
    style->font_family = family;
    style->font_size = 10;
    style->padding = kivo_core::ui::style::Lengths::uniform(4);
    style->background = PaintFill{PaintFill::Solid{color}};
  }
  return s;
}

// The rects with a background: the options' boxes.
std::vector<scene::SceneRect> visible(const testing::ComponentHarness& h) {
  std::vector<scene::SceneRect> out;
  for (const auto& r : h.rects())
    if (!std::holds_alternative<std::monostate>(r.background)) out.push_back(r);
  return out;
}

// The background colours of the three options, left to right.
std::vector<Color> option_colors(const testing::ComponentHarness& h) {
  std::vector<Color> out;
  for (const auto& r : h.rects())
    if (const auto* c = std::get_if<Color>(&r.background)) out.push_back(*c);
  return out;
}

TEST(ToggleMenu, PaintsTheHighlightHoverAndSelectsOnClick) {
  testing::ComponentHarness h;
  ToggleMenuState state;
  std::vector<std::size_t> picked;
  auto render = [&] {
    ToggleMenu toggle({"a", "b", "c"}, [&](std::size_t i, auto&, auto&) { picked.push_back(i); }, styles(h.hack),
                      state, 0);
    h.mount(toggle.build());
    h.frame(elements::SizeConstraint::loose({800, 600}));
  };
  render();
  EXPECT_EQ(option_colors(h), (std::vector<Color>{highlighted, rest, rest}));
  const auto third = visible(h)[2].bounds;
  EXPECT_GT(third.min.x, visible(h)[1].bounds.max.x - 0.5f);  // side by side
  EXPECT_EQ(h.glyphs().size(), 3u);

  const Vec2 inside = third.min + Vec2{2, 2};
  h.send(event::MouseMoved{inside});
  EXPECT_TRUE(h.notified());
  render();
  EXPECT_EQ(option_colors(h), (std::vector<Color>{highlighted, rest, hovered}));

  h.send(event::LeftMouseDown{.position = inside, .modifiers = {}});
  h.send(event::LeftMouseUp{.position = inside, .modifiers = {}});
  EXPECT_EQ(picked, (std::vector<std::size_t>{2}));
  EXPECT_EQ(state.get().current, 2u);
  EXPECT_TRUE(h.notified());
  render();
  EXPECT_EQ(option_colors(h), (std::vector<Color>{rest, rest, highlighted}));
}

}  // namespace
}  // namespace kivoui::ui_components
