/*
 * Drives a menu through real mouse and key events and checks its geometry, hover highlight,
 * keyboard pick and dismissal. A fixture holds the entries and the menu state, and its callbacks
 * record what was chosen or dismissed. Events change the state at once, but the drawn rects follow
 * only after another render, so tests render before looking at the highlight.
 */
#include "ui_components/menu/menu.h"

#include <gtest/gtest.h>

#include "ui_components/component_harness.h"

namespace kivoui::ui_components {
namespace {

// Must differ from the menu's other colours, as hovered_drawn knows the highlight by this value
// alone.
constexpr Color hovered{30, 30, 30, 255};

// Items "A", "B" (disabled), a separator, then "C"; choosing records the label.
struct MenuFixture {
  testing::ComponentHarness h;
  MenuState state;
  MenuStyle style;
  std::vector<std::string> chosen;
  int dismissed = 0;
  std::vector<MenuEntry> entries;

  MenuFixture() {
    style.font_family = h.hack;
    style.hovered_background = hovered;
    for (auto [label, disabled] : {std::pair{"A", false}, {"B", true}}) {
      // The callbacks hold this, so the fixture must stay where it was built; the label is copied
      // into each one.
      entries.emplace_back(MenuItem{label, "", disabled, [this, l = std::string(label)](auto&) { chosen.push_back(l); }});
    }
    entries.emplace_back(MenuSeparator{});
    entries.emplace_back(MenuItem{"C", "Ctrl C", false, [this](auto&) { chosen.push_back("C"); }});
    render();
  }
  void render() {
    h.mount(build_menu(entries, state, style, [this](auto&) { ++dismissed; }));
    h.frame(elements::SizeConstraint::loose({800, 600}));
  }
  // A press and a release at one point, with no render between them.
  void click(Vec2 at) {
    h.send(event::LeftMouseDown{.position = at, .modifiers = {}});
    h.send(event::LeftMouseUp{.position = at, .modifiers = {}});
  }
  // The index must name an item: a separator has no centre, and the empty optional would be
  // dereferenced.
  Vec2 item(std::size_t index) const { return {20, *menu_item_center(entries, index, style)}; }
  bool hovered_drawn() const {
    for (const auto& r : h.rects())
      if (const auto* c = std::get_if<Color>(&r.background); c && *c == hovered) return true;
    return false;
  }
};

TEST(Menu, ItemsSitWhereTheGeometrySaysAndOnlyEnabledOnesAreChosen) {
  MenuFixture f;
  // Padding of 4 at both ends, three items of 24 and a separator of 9 make 89.
  EXPECT_EQ(menu_height(f.entries, f.style), 4 + 24 * 3 + 9 + 4);
  EXPECT_EQ(menu_item_center(f.entries, 2, f.style), std::nullopt);
  // Two items and the separator lie above "C", so its centre is 4 + 48 + 9 + 12 = 73.
  EXPECT_EQ(menu_item_center(f.entries, 3, f.style), 4 + 24 * 2 + 9 + 12);
  f.click(f.item(0));
  f.click(f.item(1));
  f.render();
  f.click(f.item(3));
  EXPECT_EQ(f.chosen, (std::vector<std::string>{"A", "C"}));
}

TEST(Menu, HoverHighlightsAnEnabledItemAndAClickBesideDismisses) {
  MenuFixture f;
  EXPECT_FALSE(f.hovered_drawn());
  f.h.send(event::MouseMoved{f.item(0)});
  EXPECT_TRUE(f.h.notified());
  f.render();
  EXPECT_TRUE(f.hovered_drawn());
  f.h.send(event::MouseMoved{f.item(1)});
  f.render();
  EXPECT_FALSE(f.hovered_drawn()) << "a disabled item does not light up";
  // Inside the 800 by 600 frame but far below the menu, which is 89 high.
  f.click({600, 500});
  EXPECT_EQ(f.dismissed, 1);
  EXPECT_TRUE(f.chosen.empty());
}

// The arrow keys pass over the disabled item and the separator, wrapping at both ends; the
// picked item is drawn as a hovered one and Enter chooses it.
TEST(Menu, ArrowKeysPickEnabledItemsAndEnterChoosesThePick) {
  MenuFixture f;
  const auto enter = [&] {
    event::KeyDown down;
    down.keystroke.key = "enter";
    f.h.send(down);
  };
  enter();
  EXPECT_TRUE(f.chosen.empty()) << "nothing picked yet";
  // With no pick, a step back lands on the last enabled entry, 3; a step forward wraps to 0, and
  // the next passes 1 and 2 to reach 3 again.
  f.state.select_step(f.entries, -1);
  EXPECT_EQ(f.state.selected(), 3u);
  f.state.select_step(f.entries, 1);
  EXPECT_EQ(f.state.selected(), 0u);
  f.state.select_step(f.entries, 1);
  EXPECT_EQ(f.state.selected(), 3u);
  f.render();
  EXPECT_TRUE(f.hovered_drawn());
  enter();
  EXPECT_EQ(f.chosen, (std::vector<std::string>{"C"}));
  f.state.reset();
  EXPECT_EQ(f.state.selected(), std::nullopt);
}

}  // namespace
}  // namespace kivoui::ui_components
