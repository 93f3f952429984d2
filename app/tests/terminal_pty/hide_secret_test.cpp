/*
 * Checks that hiding one revealed secret also hides the other places in the grid that show the
 * same text. Each test prints addresses, lets the filter index them, reveals them all and then
 * hides one through its handle. Comparing the grid's text shows which copies turned into stars.
 */
#include "terminal/hide_secret.h"

#include <gtest/gtest.h>

#include "terminal_grid/grid_fixture.h"

namespace kivo::terminal {
namespace {

using namespace model::grid;

std::string all_text(const GridHandler& g) {
  return g.text_in_rows(Point{0, 0}, Point{g.cursor_absolute_row(), g.columns() - 1}, {});
}

TEST(HideSecret, HidesEveryCopyOfTheSameText) {
  GridHandler g = testing::make_grid(4, 30);
  testing::print(g, "a 10.0.0.1\nb 10.0.0.1\nc 10.0.0.1\nd 10.0.0.2");
  g.apply_filter();
  ASSERT_EQ(g.secret_index().size(), 4u);
  const auto first = g.secret_at(Point{0, 2});
  const auto other = g.secret_at(Point{3, 2});
  ASSERT_TRUE(first && other);
  // Everything is revealed first, so any stars seen later can only come from the hide call.
  for (const auto& [handle, secret] : g.secret_index().all()) ASSERT_TRUE(g.reveal_secret(handle));
  ASSERT_EQ(all_text(g), "a 10.0.0.1\nb 10.0.0.1\nc 10.0.0.1\nd 10.0.0.2");

  ASSERT_TRUE(hide_secret_and_its_copies(g, first->first));
  EXPECT_EQ(all_text(g), "a ********\nb ********\nc ********\nd 10.0.0.2");
  // A stale handle changes nothing.
  EXPECT_EQ(hide_secret_and_its_copies(g, 987654321).error().message(), "No secret identified by provided SecretHandle");
  EXPECT_EQ(all_text(g), "a ********\nb ********\nc ********\nd 10.0.0.2");
}

TEST(HideSecret, ASecretWhoseCellsChangedSinceItWasFoundGoesAlone) {
  GridHandler g = testing::make_grid(3, 30);
  testing::print(g, "a 10.0.0.1\nb 10.0.0.1");
  g.apply_filter();
  for (const auto& [handle, secret] : g.secret_index().all()) ASSERT_TRUE(g.reveal_secret(handle));
  g.set_skip_secret_scan(true);  // the overwrite below leaves the old record in place
  g.goto_point(VisibleRow{0}, Column{2});
  testing::print(g, "10.0.0.9");
  // all_text stops at the cursor's row, so the cursor moves from row 0 to row 2 to include row 1.
  // The empty last row explains the trailing newline expected below.
  g.goto_point(VisibleRow{2}, Column{0});
  const auto changed = g.secret_at(Point{0, 2});
  ASSERT_TRUE(changed);
  ASSERT_TRUE(hide_secret_and_its_copies(g, changed->first));
  EXPECT_EQ(all_text(g), "a ********\nb 10.0.0.1\n");
}

}  // namespace
}  // namespace kivo::terminal
