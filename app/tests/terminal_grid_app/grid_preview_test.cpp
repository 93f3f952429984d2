#include <gtest/gtest.h>

#include "terminal/view/grid_preview.h"
#include "terminal_grid/block_fixture.h"

namespace kivo::terminal::view {
namespace {

using model::grid::Rgba;

TEST(GridPreview, SizedByTheGridsContentRows) {
  model::block::testing::BlockHarness h;
  model::block::Block b = h.make();
  model::block::BlockGrid& out = b.output_grid();
  out.start();
  model::grid::testing::print(out.grid(), "one\ntwo\nthree");
  out.finish();
  EXPECT_EQ(preview_rows(out), 3u);

  model::grid::TerminalColors colors;
  colors.normal[1] = Rgba{200, 100, 50, 255};
  kivo_core::ui::appearance::Appearance appearance(kivo_core::ui::theme::KivoTheme{}, {}, 1.2f);
  const auto preview = GridPreview::create(out, appearance, colors, CellSize{8, 16});
  EXPECT_FLOAT_EQ(preview.width_px, 80 * 8);
  EXPECT_FLOAT_EQ(preview.height_px, 3 * 16);
  EXPECT_EQ(preview.palette[1], (Rgba{200, 100, 50, 255}));
  EXPECT_FALSE(preview.overrides[66][3].has_value());

  out.grid().set_filter(std::make_shared<re2::RE2>("t"), 0, false);
  EXPECT_EQ(preview_rows(out), 2u);
}

}  // namespace
}  // namespace kivo::terminal::view
