/*
 * Checks which option a toggle menu highlights, given a stored selection and a default. The state
 * is copied into each menu, yet the tests read changes back through their own handle, so copies
 * share one selection. Building a menu drops a stored index outside the options, while a bad
 * default is only caught when highlighted() is called.
 */
#include <gtest/gtest.h>

#include "ui_components/toggle_menu/toggle_menu.h"

namespace kivoui::ui_components {
namespace {

ToggleMenu menu(ToggleMenuState state, std::optional<std::size_t> default_selection) {
  return ToggleMenu({"Left", "Center", "Right"}, nullptr, {}, std::move(state), default_selection);
}

TEST(ToggleMenu, StoredSelectionOutsideTheOptionsFallsBackToTheDefault) {
  ToggleMenuState state;
  state.select(5);
  // Index 5 is outside the three options, so construction clears it and the default 1 shows.
  auto toggle = menu(state, 1);
  EXPECT_EQ(state.get().current, std::nullopt);
  EXPECT_EQ(toggle.highlighted(), 1u);
}

TEST(ToggleMenu, CurrentSelectionWinsAndSurvivesANewMenu) {
  ToggleMenuState state;
  auto first = menu(state, 0);
  EXPECT_EQ(first.highlighted(), 0u);  // no current selection yet: the default shows
  std::size_t picked = 99;
  ToggleMenu chooser({"a", "b", "c"}, [&](std::size_t i) { picked = i; }, {}, state, 0);
  chooser.select(2);
  EXPECT_EQ(picked, 2u);
  EXPECT_EQ(menu(state, 0).highlighted(), 2u);
}

TEST(ToggleMenuDeathTest, DefaultOutsideTheOptionsStopsWhenPainted) {
  ToggleMenuState state;
  auto toggle = menu(state, 7);
  EXPECT_EQ(state.get().current, std::nullopt);
  EXPECT_DEATH((void)toggle.highlighted(), "index out of bounds");
}

}  // namespace
}  // namespace kivoui::ui_components
