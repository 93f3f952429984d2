/*
 * Tests how a toggle menu settles its selection, paints it and reacts to the mouse. The selection
 * lives in a state object whose copies share their contents: the menu receives a copy, and the
 * test reads the outcome from its own. The painting case gives rest, selection and hover separate
 * colours and rebuilds the menu after each change, so the list of painted colours tells which
 * state each box is in.
 */
#include "ui_components/toggle_menu/toggle_menu.h"

#include <gtest/gtest.h>

#include "ui_components/component_harness.h"

namespace kivoui::ui_components {
namespace {

using kivo_core::ui::builder::ThreeStyles;
using kivo_core::ui::style::PaintFill;

// Three options, so valid indices are 0 to 2; there is no callback and the styles are left at
// their defaults.
ToggleMenu menu(ToggleMenuState state, std::optional<std::size_t> default_selection) {
  return ToggleMenu({"Left", "Center", "Right"}, nullptr, {}, std::move(state), default_selection);
}

TEST(ToggleMenu, StoredSelectionOutsideTheOptionsFallsBackToTheDefault) {
  ToggleMenuState state;
  state.select(5);
  auto toggle = menu(state, 1);
  // Building the menu already cleared the stored 5, before anything asked for the highlight.
  EXPECT_EQ(state.get().current, std::nullopt);
  EXPECT_EQ(toggle.highlighted(), 1u);
}

TEST(ToggleMenuDeathTest, DefaultOutsideTheOptionsStopsWhenPainted) {
  ToggleMenuState state;
  // Construction accepts the bad default; the check comes when highlighted() has to fall back on
  // it.
  auto toggle = menu(state, 7);
  EXPECT_EQ(state.get().current, std::nullopt);
  EXPECT_DEATH((void)toggle.highlighted(), "index out of bounds");
}

constexpr Color rest{10, 10, 10, 255};
constexpr Color highlighted{20, 20, 20, 255};
constexpr Color hovered{30, 30, 30, 255};

ThreeStyles styles(fonts::FamilyId family) {
  ThreeStyles s;
  // The order matters: first is the resting style, second the selected one, third the hovered one.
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
  // Rects without a plain colour are passed over. An unselected option at rest adds no entry, so
  // the resting colour seen in the results is the menu's own box.
  for (const auto& r : h.rects())
    if (const auto* c = std::get_if<Color>(&r.background)) out.push_back(*c);
  return out;
}

TEST(ToggleMenu, PaintsTheSelectionAndHoverAndSelectsOnlyUnselectedOptions) {
  testing::ComponentHarness h;
  ToggleMenuState state;
  // These outlive each rebuilt menu, so picks add up over the whole test.
  std::vector<std::size_t> picked;
  bool disabled = false;
  auto render = [&] {
    ToggleMenu toggle({"a", "b", "c"}, [&](std::size_t i, auto&, auto&) { picked.push_back(i); }, styles(h.hack),
                      state, 0);
    toggle.disabled(disabled);
    h.mount(toggle.build());
    h.frame(elements::SizeConstraint::loose({600, 100}));
  };
  auto click = [&](Vec2 at) {
    h.send(event::LeftMouseDown{.position = at, .modifiers = {}});
    h.send(event::LeftMouseUp{.position = at, .modifiers = {}});
  };
  render();
  // The menu's box, then the selected option inside it, 4 px in.
  EXPECT_EQ(option_colors(h), (std::vector<Color>{rest, highlighted}));
  EXPECT_EQ(visible(h)[1].bounds.min, (Vec2{4, 4}));
  EXPECT_EQ(h.glyphs().size(), 3u);

  // The frame is 600 wide, so x = 550 falls in the last third.
  const Vec2 third{550, 10};
  h.send(event::MouseMoved{third});
  EXPECT_TRUE(h.notified());
  render();
  EXPECT_EQ(option_colors(h), (std::vector<Color>{rest, highlighted, hovered}));

  click(third);
  EXPECT_EQ(picked, (std::vector<std::size_t>{2}));
  // A click both calls the callback and stores the index in the shared state.
  EXPECT_EQ(state.get().current, 2u);
  render();
  EXPECT_EQ(visible(h)[1].bounds.min.x, 400);  // the third option (a third of the width each) is selected
  click(third);
  EXPECT_EQ(picked, (std::vector<std::size_t>{2})) << "clicking the selected option calls nothing";

  disabled = true;
  render();
  // The middle option is not selected, so it would light up and be picked if the menu were
  // enabled.
  h.send(event::MouseMoved{{300, 10}});
  render();
  EXPECT_EQ(option_colors(h), (std::vector<Color>{rest, highlighted}));
  click({300, 10});
  EXPECT_EQ(picked, (std::vector<std::size_t>{2}));
}

}  // namespace
}  // namespace kivoui::ui_components
