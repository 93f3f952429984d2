// Image placements drawn with the grid's rows, and the cap on what a placement may make us raster.
#include <gtest/gtest.h>

#include <vector>

#include "features/feature_flag.h"
#include "paint_fixture.h"

namespace kivo::terminal::grid_renderer::testing {
namespace {

using kivo_core::features::FeatureFlag;
using kivo_core::features::Override;

struct ImageFlag {
  explicit ImageFlag(Override value) { kivo_core::features::set_override(FeatureFlag::ITermImages, value); }
  ~ImageFlag() { kivo_core::features::set_override(FeatureFlag::ITermImages, Override::none); }
};

struct ImagePaint {
  PaintFixture f{6, 20};
  std::vector<std::pair<std::uint32_t, RasterSize>> asked;
  kivoui::scene::SharedBitmap bitmap =
      std::make_shared<kivoui::scene::Bitmap>(kivoui::scene::Bitmap{2, 2, std::vector<std::uint8_t>(16, 255)});

  // Image `id` with one placement at (row, column), `width` x `height` points.
  void place(std::uint32_t id, std::uint64_t row, std::uint64_t column, std::uint32_t width, std::uint32_t height,
             std::int32_t z) {
    auto& map = f.grid.image_map();
    map.set_placement_info({id, 1}, {2, width, height, z});
    map.insert_placement(id, 1, row, column, model::image_map::ImageProtocol::Kitty, 0);
  }
  kivoui::scene::Scene paint(std::uint64_t first, std::uint64_t end, std::optional<FilteredRows> filter = {}) {
    kivoui::scene::Scene scene(2.0f);
    PaintTarget target{scene, f.fonts, f.shapes};
    RowsToPaint rows{.grid = f.grid, .first = first, .end = end, .origin = {5, 10}};
    rows.filter = std::move(filter);
    // The store knows images 1 to 3 only.
    rows.images = [this](std::uint32_t id, RasterSize size) -> std::optional<ImageLoad> {
      asked.emplace_back(id, size);
      if (id > 3) return std::nullopt;
      return image_load::Ready{bitmap};
    };
    render_rows(rows, f.params, target);
    return scene;
  }
};

TEST(GridImages, BelowTheTextInTheLayerAboveItInANewOneAndReachingIntoThePaintedRows) {
  ImageFlag on(Override::forced_on);
  ImagePaint p;
  p.place(1, 1, 2, 40, 30, -1);
  p.place(2, 0, 0, 10, 10, 0);  // anchored above the painted rows, reaching into them
  p.place(9, 2, 0, 10, 10, -1);  // not in the store
  const auto scene = p.paint(1, 4);
  ASSERT_EQ(scene.layers().size(), 2u);
  ASSERT_EQ(scene.layers()[0].images.size(), 1u);
  ASSERT_EQ(scene.layers()[1].images.size(), 1u);
  const auto& below = scene.layers()[0].images[0].bounds;
  EXPECT_FLOAT_EQ(below.min.x, 5 + 2 * p.f.params.cell.width);
  EXPECT_FLOAT_EQ(below.min.y, 10 + p.f.params.cell.line_height);
  EXPECT_FLOAT_EQ(below.max.x - below.min.x, 40);
  EXPECT_FLOAT_EQ(scene.layers()[1].images[0].bounds.min.y, 10);
  // Rastered at the scene's scale.
  EXPECT_EQ(p.asked.front(), (std::pair<std::uint32_t, RasterSize>{1, {80, 60}}));
}

TEST(GridImages, NoneForAFilteredGridOrWithTheFlagOff) {
  {
    ImageFlag on(Override::forced_on);
    ImagePaint p;
    p.place(1, 0, 0, 10, 10, -1);
    FilteredRows filter;
    filter.shown = {{0, 3}};
    EXPECT_TRUE(p.paint(0, 3, filter).layers()[0].images.empty());
    EXPECT_TRUE(p.asked.empty());
  }
  ImageFlag off(Override::forced_off);
  ImagePaint p;
  p.place(1, 0, 0, 10, 10, -1);
  EXPECT_TRUE(p.paint(0, 3).layers()[0].images.empty());
  EXPECT_TRUE(p.asked.empty());
}

TEST(GridImages, AHugePlacementIsRasteredWithinTheCapButShownAtItsSize) {
  ImageFlag on(Override::forced_on);
  ImagePaint p;
  p.place(1, 0, 0, 4'000'000, 20'000, 0);
  const auto scene = p.paint(0, 2);
  ASSERT_EQ(p.asked.size(), 1u);
  const RasterSize size = p.asked[0].second;
  EXPECT_LE(size.width, max_image_raster_side);
  EXPECT_LE(std::uint64_t{size.width} * size.height, max_image_raster_pixels);
  EXPECT_EQ(size.height, 40u);  // the aspect ratio kept: 8,000,000 x 40,000 shrunk to 8192 wide
  EXPECT_FLOAT_EQ(scene.layers()[1].images[0].bounds.max.x, 5 + 4'000'000.0f);

  // The table of the cap itself.
  struct Case {
    float w, h, scale;
    RasterSize want;
  } cases[] = {
      {10.5f, 11.5f, 1, {10, 12}},             // half to even
      {0, 0, 1, {1, 1}},                       // never empty
      {8192, 4096, 1, {8192, 4096}},           // at the cap
      {100'000, 100'000, 1, {5792, 5792}},     // within the area
      {1e30f, 1, 1, {8192, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(image_raster_size(c.w, c.h, c.scale), c.want) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing
