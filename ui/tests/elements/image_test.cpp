// Images and icons from compiled-in and local-file assets.
#include "elements/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/bundled_files.h"
#include "element_harness.h"
#include "elements/empty.h"
#include "elements/rect.h"

namespace kivoui::elements {
namespace {

using image_cache::ImageFit;
using image_cache::Size;

// In displayed_size the first argument is the picture and the second the box. A 400 × 400 picture
// in a 200 × 100 box is scaled by 100 / 400 for Contain and by 200 / 400 for Cover. Stretch takes
// the box as it is, and no fit keeps the picture's own size.
TEST(Image, PixelAndDisplayedSizes) {
  EXPECT_EQ(pixel_size({100, 50}, 2), (Size{200, 100}));
  EXPECT_EQ(pixel_size({0.25f, 0.75f}, 2), (Size{0, 2}));  // 0.5 and 1.5 round to even
  struct Case {
    std::optional<ImageFit> fit;
    Size shown;
  };
  for (const Case& c : std::vector<Case>{{ImageFit::Contain, {100, 100}},
                                         {ImageFit::Cover, {200, 200}},
                                         {ImageFit::Stretch, {200, 100}},
                                         {std::nullopt, {400, 400}}}) {
    // The 9 only labels the no-fit case in a failure message and is not passed to displayed_size.
    EXPECT_EQ(displayed_size({400, 400}, {200, 100}, c.fit), c.shown) << static_cast<int>(c.fit.value_or(ImageFit{9}));
  }
}

// Gives null unless the bottom layer holds exactly one image, so a caller must assert the result
// before reading it.
const scene::SceneImage* only_image(const scene::Scene& scene) {
  const auto& images = scene.layers()[0].images;
  return images.size() == 1 ? &images[0] : nullptr;
}

// The bundled blue square is 32 × 32 pixels.
TEST(Image, FitsAndCentresThePictureInItsBox) {
  struct Case {
    std::optional<ImageFit> fit;
    Rect drawn;
  };
  // The box is 100 × 50 at (5, 5). Contain draws 50 × 50, so x is 5 + (100 - 50) / 2 = 30. At its
  // own size the picture lands at 5 + (100 - 32) / 2 = 39 and 5 + (50 - 32) / 2 = 14.
  for (const Case& c : std::vector<Case>{
           {ImageFit::Contain, Rect::from_origin_size({30, 5}, {50, 50})},   // k = 50 / 32
           {ImageFit::Cover, Rect::from_origin_size({5, 5}, {100, 50})},     // the cache crops it to the box
           {std::nullopt, Rect::from_origin_size({39, 14}, {32, 32})},       // its own size
       }) {
    testing::Harness h;
    Image image(assets::AssetSource::bundled("bundled/png/blue.png"));
    if (c.fit) image.fit(*c.fit);
    image.with_opacity(0.5f).with_placeholder(std::make_unique<Empty>());
    auto* element = h.mount(image.finish());
    h.frame(SizeConstraint::strict({100, 50}), {5, 5});
    auto* drawn = only_image(*h.scene);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->bounds, c.drawn);
    EXPECT_EQ(drawn->opacity, 0.5f);
    // The element's origin is the corner of the drawn picture, not that of the box it was given.
    EXPECT_EQ(element->origin()->position, c.drawn.min);
  }
}

TEST(Image, ALoadingPictureIsHandedOverOnceAndShowsItsPlaceholder) {
  // The process id keeps test runs that share the temp directory from writing to each other's
  // file.
  auto dir = std::filesystem::temp_directory_path() / ("kivo-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto bytes = assets::bundled_file("bundled/png/blue.png");
  ASSERT_TRUE(bytes);
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the file
  // is complete before the image asks for it.
  std::ofstream(dir / "blue.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());

  testing::Harness h;
  auto placeholder = std::make_unique<rect::Rect>();
  placeholder->with_background(Color{1, 2, 3, 255});
  h.mount(Image(assets::AssetSource::local_file((dir / "blue.png").string()))
              .fit(ImageFit::Contain)
              .with_placeholder(std::move(placeholder))
              .finish());
  h.frame(SizeConstraint::strict({40, 40}));
  EXPECT_EQ(h.asset_requests.size(), 1u);
  EXPECT_EQ(h.scene->layers()[0].rects.size(), 1u);  // the placeholder
  h.frame(SizeConstraint::strict({40, 40}));
  // Two outcomes pass: no request is listed after the second frame, or the picture has arrived and
  // is drawn.
  EXPECT_TRUE(h.asset_requests.empty() || h.scene->layers()[0].images.size() == 1);
  std::filesystem::remove_all(dir);
}

TEST(Icon, SkipsBoxesBelowOneDevicePixel) {
  std::string_view svg;
  // The loop does not stop at a match, so the last SVG in the bundle is used.
  for (const auto& file : assets::bundled_files())
    if (file.path.ends_with(".svg")) svg = file.path;
  ASSERT_FALSE(svg.empty());
  for (float scale : {1.0f, 2.0f}) {
    testing::Harness h;
    h.scale = scale;
    h.mount(Icon(std::string(svg), Color{255, 0, 0, 255}).finish());
    h.frame(SizeConstraint::strict({0.4f, 0.4f}));
    // At scale 1 the side is 0.4 device pixels, which rounds to 0; at scale 2 it is 0.8, which
    // rounds to 1 and is drawn.
    EXPECT_EQ(h.scene->layers()[0].icons.size(), scale == 2 ? 1u : 0u) << scale;
  }
}

}  // namespace
}  // namespace kivoui::elements
