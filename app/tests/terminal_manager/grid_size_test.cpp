#include <gtest/gtest.h>

#include "terminal/local_tty/terminal_manager.h"

namespace kivo::terminal::local_tty {
namespace {

TEST(GridSizeFor, PaddingsComeOffThePaneBeforeCellsAreCounted) {
  // 20 px each side, a tenth of the cell height above and below.
  const auto size = grid_size_for({840, 344}, {10, 17});
  EXPECT_EQ(size.columns, 80u);
  EXPECT_EQ(size.lines, 20u);  // (344 - 3.4) / 17 = 20.03
  EXPECT_EQ(grid_size_for({840, 343}, {10, 17}).lines, 19u);
  EXPECT_EQ(grid_size_for({30, 5}, {10, 17}).columns, 2u);
  EXPECT_EQ(grid_size_for({30, 5}, {10, 17}).lines, 1u);
  EXPECT_EQ(grid_size_for({800, 600}, {0, 0}).columns, 2u);
}

}  // namespace
}  // namespace kivo::terminal::local_tty
