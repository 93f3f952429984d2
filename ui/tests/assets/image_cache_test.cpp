/*
 * Checks how encoded bytes become images and how renderings of them are kept. An asset cache
 * decodes a source into an ImageType, and the image cache turns that into a bitmap of the
 * requested size, stored by source and size. The executors given to the asset cache discard their
 * tasks, so the tests keep to bundled and raw sources, which are answered at once.
 */
#include <gtest/gtest.h>

#include "assets/custom_image.h"
#include "image_cache/image_cache.h"

namespace kivoui::image_cache {
namespace {

using assets::AssetCache;
using assets::AssetSource;
using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The map is copied into the provider, which may outlive the argument. A source needing background
// work would stay loading for good here.
std::shared_ptr<AssetCache> cache_with(std::map<std::string, Bytes> files) {
  return AssetCache::create(
      [files](const std::string& path) -> std::expected<Bytes, std::string> {
        if (auto it = files.find(path); it != files.end()) return it->second;
        return std::unexpected("no asset exists at path " + path);
      },
      {[](auto) {}, [](auto) {}});
}

const char* svg_100x50 = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'><rect width='100' height='50' fill='#fff'/></svg>";

Bytes raw_rgba(std::uint32_t w, std::uint32_t h) {
  return *assets::encode_custom_image(Bytes(std::size_t{w} * h * 4, 200), w, h, true);
}

Size size_of(const assets::AssetState<CachedImage>& state) {
  const auto& bitmap = *std::get<scene::SharedBitmap>(*state.loaded());
  return {bitmap.width, bitmap.height};
}

TEST(ImageDecoding, FormatsBySignature) {
  // Index 0 is the alternative an SVG decodes to and 3 the one for unrecognised bytes, so
  // reordering the variant breaks these checks. The signature has to start at the first byte: one
  // leading space gives 3.
  EXPECT_EQ(decode_image(text(svg_100x50))->value.index(), 0u);
  EXPECT_EQ(decode_image(text(std::string("<?xml version='1.0'?>") + svg_100x50))->value.index(), 0u);
  EXPECT_EQ(decode_image(text(std::string(" ") + svg_100x50))->value.index(), 3u);
  EXPECT_EQ(decode_image(text("BM not decoded"))->value.index(), 3u);
  EXPECT_EQ(decode_image({})->value.index(), 3u);
  auto raw = decode_image(*assets::encode_custom_image(Bytes{1, 2, 3}, 1, 1, false));
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::get<scene::SharedBitmap>(raw->value)->pixels, (Bytes{1, 2, 3, 255}));
  // A matching signature commits to that format, so damaged data is an error and not index 3.
  EXPECT_FALSE(decode_image(text("\x89PNG\r\n\x1a\ngarbage")));
}

TEST(ImageFitting, ContainCoverStretch) {
  // The scales are 0.4 for the width and 0.8 for the height: Contain takes the smaller, giving 40
  // x 20, and Cover the larger, giving 80 x 40.
  EXPECT_EQ(fitted_size({100, 50}, {40, 40}, ImageFit::Contain), (Size{40, 20}));
  EXPECT_EQ(fitted_size({100, 50}, {40, 40}, ImageFit::Cover), (Size{80, 40}));
  EXPECT_EQ(fitted_size({100, 50}, {40, 40}, ImageFit::Stretch), (Size{40, 40}));
  scene::Bitmap wide{100, 50, Bytes(100 * 50 * 4, 0)};
  // The first channel holds twice the column, so a pixel of the result tells where it came from.
  // Column 20 of the 80-wide resize is source column 25, hence about 50.
  for (std::uint32_t y = 0; y < 50; ++y)
    for (std::uint32_t x = 0; x < 100; ++x) wide.pixels[(y * 100 + x) * 4] = static_cast<std::uint8_t>(x * 2);
  auto cover = resize(wide, {40, 40}, ImageFit::Cover);
  EXPECT_EQ(cover->width, 40u);
  EXPECT_EQ(cover->height, 40u);
  EXPECT_NEAR(cover->pixels[0], 50, 6);  // the crop starts at column 20 of the 80-wide resize
}

TEST(ImageCache, RendersOncePerSizeAndKeysOnSizeOnly) {
  auto assets = cache_with({{"bundled/svg/a.svg", text(svg_100x50)}});
  ImageCache images;
  const auto source = AssetSource::bundled("bundled/svg/a.svg");
  auto contain = images.load(source, {40, 40}, ImageFit::Contain, false, std::nullopt, *assets);
  EXPECT_EQ(size_of(contain), (Size{40, 20}));
  auto again = images.load(source, {40, 40}, ImageFit::Contain, false, std::nullopt, *assets);
  EXPECT_EQ(std::get<scene::SharedBitmap>(*again.loaded()), std::get<scene::SharedBitmap>(*contain.loaded()));
  // Keyed by source and size: Cover at the same size returns the stored rendering.
  auto cover = images.load(source, {40, 40}, ImageFit::Cover, false, std::nullopt, *assets);
  EXPECT_EQ(size_of(cover), (Size{40, 20}));
  // An SVG under Cover is rendered uncropped: 41/50 scales 100 to 82. For a bitmap, resize crops
  // to the bounds instead.
  EXPECT_EQ(size_of(images.load(source, {40, 41}, ImageFit::Cover, false, std::nullopt, *assets)), (Size{82, 41}));
  auto original = images.load(source, {1, 1}, ImageFit::Contain, true, std::nullopt, *assets);
  EXPECT_EQ(std::get<assets::AssetState<CachedImage>::FailedToLoad>(original.value).error->display(),
            "Requested CacheOption::Original for ImageType::Svg, which has no inherent size");
  images.remove_asset(source);
  EXPECT_EQ(images.rendering_count(), 0u);
}

TEST(ImageCache, BitmapsAtTheirSizeAreSharedAndLargeOnesAreCapped) {
  auto assets = cache_with({});
  assets->insert_raw<ImageType>("1", raw_rgba(100, 50));
  ImageCache images;
  const auto source = AssetSource::raw("1");
  auto own = images.load(source, {100, 50}, ImageFit::Contain, false, std::nullopt, *assets);
  const auto* decoded = assets->load_async<ImageType>(source).loaded();
  EXPECT_EQ(std::get<scene::SharedBitmap>(*own.loaded()), std::get<scene::SharedBitmap>(decoded->value));
  // A bitmap wanted at its own size is shared with the asset cache and stores no rendering.
  EXPECT_EQ(images.rendering_count(), 0u);
  EXPECT_EQ(size_of(images.load(source, {40, 40}, ImageFit::Stretch, false, std::nullopt, *assets)), (Size{40, 40}));
  assets->insert_raw<ImageType>("2", raw_rgba(400, 100));
  // Contain alone would give 4096 x 1024; the limit of 2048 halves both sides.
  EXPECT_EQ(size_of(images.load(AssetSource::raw("2"), {4096, 1024}, ImageFit::Contain, false, 2048, *assets)),
            (Size{2048, 512}));
  EXPECT_EQ(size_of(images.load(source, {0, 0}, ImageFit::Contain, true, std::nullopt, *assets)), (Size{100, 50}));
}

}  // namespace
}  // namespace kivoui::image_cache
