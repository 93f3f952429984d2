/*
 * Draws images and icons into an off-screen window and checks single pixels, texture cache sizes
 * and whole frames against golden images. A test opens a window, fills a scene, draws it and only
 * then reads pixels, since reads return the last presented frame. The frame acquisition test
 * builds renderer resources directly on a surface that can refuse textures, to reach the retry
 * paths. Tests skip when no suitable OpenGL context can be created.
 */
#include <gtest/gtest.h>

#include "assets/bundled_files.h"
#include "image_cache/image_cache.h"
#include "rendering/offscreen.h"

namespace kivoui::rendering {
namespace {

using testing::OffscreenWindow;

// The size matters only for an SVG, which is rendered at it; a bitmap comes back in its own
// dimensions, so PNG callers pass {}. A read or decode error is recorded as a test failure and
// gives null, so callers must check the result before drawing.
scene::SharedBitmap decode_bundled(std::string_view path, image_cache::Size size) {
  auto bytes = assets::bundled_file(path);
  if (!bytes) {
    ADD_FAILURE() << bytes.error();
    return nullptr;
  }
  auto image = image_cache::decode_image(*bytes);
  if (!image) {
    ADD_FAILURE() << image.error().display();
    return nullptr;
  }
  // The decoded value is a variant. Anything that is not an SVG document must be a bitmap, or the
  // std::get below throws.
  if (const auto* svg = std::get_if<std::shared_ptr<const image_cache::SvgDocument>>(&image->value))
    return *(*svg)->render(size.width, size.height);
  return std::get<scene::SharedBitmap>(image->value);
}

TEST(ImageRendering, PngImageAndTintedSvgIcon) {
  auto window = OffscreenWindow::open(72, 40);
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  auto png = decode_bundled("bundled/png/blue.png", {});
  auto icon = decode_bundled("bundled/svg/plus.svg", {32, 32});
  ASSERT_TRUE(png && icon);
  scene::Scene scene(1.0f);
  // At scale 1 the coordinates are pixels: the picture covers 4 to 36 on both axes, which puts its
  // middle at (20, 20).
  scene.draw_image(Rect{{4, 4}, {36, 36}}, png, 1.0f);
  scene.draw_icon(Rect{{40, 4}, {72, 36}}, icon, 1.0f, Color{255, 0, 0, 255});
  ASSERT_TRUE(window->draw(scene));
  const auto centre = window->pixel(20, 20);
  EXPECT_NEAR(centre.r, 40, 2);
  EXPECT_NEAR(centre.b, 230, 2);
  EXPECT_EQ(window->pixel(4, 4).a, 0);  // the picture's own transparent corner
  // The plus sign's bars cross in the middle of the icon; the icon colour replaces white.
  const auto cross = window->pixel(56, 20);
  EXPECT_GT(cross.r, 200);
  EXPECT_EQ(cross.g, 0);
  // Four pixels in from the icon's corner lies between the bars, so the tint must not fill the
  // icon's whole rectangle.
  EXPECT_EQ(window->pixel(44, 8).a, 0);
  EXPECT_TRUE(testing::matches_golden(*window, "png_and_svg_icon", 8));
}

TEST(ImageRendering, RoundedImageAndOpacity) {
  auto window = OffscreenWindow::open(20, 20);
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  // 2 x 2 pixels of 4 channels make 16 bytes, all 255: opaque white, so the alpha read back comes
  // from the opacity and the corner shape alone.
  auto white = std::make_shared<scene::Bitmap>(scene::Bitmap{2, 2, std::vector<std::uint8_t>(16, 255)});
  scene::Scene scene(1.0f);
  scene::CornerRadii circle;
  // Half of the 20 px side is a 10 px radius, which turns the square into a circle and leaves
  // pixel (0, 0) outside it.
  circle.fill(scene::CornerRadius::percentage(50));
  scene.draw_image(Rect{{0, 0}, {20, 20}}, white, 0.5f, circle);
  ASSERT_TRUE(window->draw(scene));
  EXPECT_EQ(window->pixel(0, 0).a, 0);
  // 0.5 * 255 is 127.5, so 127 with a tolerance of 1 accepts either rounding.
  EXPECT_NEAR(window->pixel(10, 10).a, 127, 1);
}

TEST(TextureCache, KeepsDrawnImagesAndDropsStaleOnes) {
  auto window = OffscreenWindow::open(8, 8);
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  auto kept = std::make_shared<scene::Bitmap>(scene::Bitmap{1, 1, {1, 2, 3, 255}});
  // The twin has equal pixels but is an object of its own, which shows whether the cache goes by
  // identity or by content.
  auto twin = std::make_shared<scene::Bitmap>(*kept);
  // A reference to the live cache, so each size() below reflects the latest draw.
  auto& textures = window->renderers().image.textures;
  // Draws one frame in a fresh scene. The vector and the scene die with the call, so afterwards
  // only the test's own variables still hold the images. A failed ASSERT here leaves the lambda,
  // not the test.
  auto draw = [&](std::vector<scene::SharedBitmap> images) {
    scene::Scene scene(1.0f);
    for (auto& i : images) scene.draw_image(Rect{{0, 0}, {8, 8}}, i, 1.0f);
    ASSERT_TRUE(window->draw(scene));
  };
  draw({kept, kept, twin});
  EXPECT_EQ(textures.size(), 2u);  // one per data object, not per equal pixels
  for (int frame = 0; frame < 12; ++frame) draw({kept});
  EXPECT_EQ(textures.size(), 1u);  // the twin was not drawn for 10 frames
  // Drops the test's last reference. Unlike the twin, which is still held and had to age out, this
  // image must be gone after a single further frame.
  kept.reset();
  draw({});
  EXPECT_EQ(textures.size(), 0u);
}

// Wraps the off-screen surface and refuses the next textures with given errors.
class FlakySurface : public gpu::OffscreenSurface {
 public:
  // Used up from the front, one per current_texture call; once it is empty the real surface
  // answers.
  std::vector<gpu::SurfaceAcquireError> refusals;
  int configured = 0;
  // Counts calls and still configures the real surface, so later acquisitions work.
  std::optional<gpu::GpuError> configure(gpu::Device& d, const gpu::SurfaceConfig& c) override {
    ++configured;
    return OffscreenSurface::configure(d, c);
  }
  std::expected<gpu::SurfaceTexture, gpu::SurfaceAcquireError> current_texture(gpu::Device& d) override {
    if (!refusals.empty()) {
      auto e = refusals.front();
      refusals.erase(refusals.begin());
      return std::unexpected(e);
    }
    return OffscreenSurface::current_texture(d);
  }
};

TEST(FrameAcquisition, OutdatedReconfiguresOnceTimeoutSkips) {
  auto surface = std::make_shared<FlakySurface>();
  gpu::RendererResourcesInputs inputs{gpu::shared_instance(), surface, gpu::Backends::all(), std::nullopt,
                                      gpu::GpuPowerPreference::HighPerformance, false, 16, 16, {}, std::nullopt};
  int chosen = 0;
  inputs.on_chosen = [&](const gpu::ChosenAdapterInfo&) { ++chosen; };
  auto resources = gpu::create_renderer_resources(std::move(inputs));
  if (!resources) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  EXPECT_EQ(chosen, 1);
  auto& r = **resources;
  // Creation may configure the surface itself, so the check below counts from here rather than
  // from zero.
  const int after_creation = surface->configured;

  // The single refusal is used up by the first attempt; after one reconfiguration the second
  // attempt gets a texture.
  surface->refusals = {gpu::SurfaceAcquireError::Outdated};
  EXPECT_TRUE(gpu::acquire_frame_texture(r));
  EXPECT_EQ(surface->configured, after_creation + 1);

  // The retry is refused as well. The caller sees the first error, Outdated, not the Timeout of
  // the retry.
  surface->refusals = {gpu::SurfaceAcquireError::Outdated, gpu::SurfaceAcquireError::Timeout};
  auto outdated = gpu::acquire_frame_texture(r);
  ASSERT_FALSE(outdated);
  EXPECT_EQ(std::get<gpu::SurfaceAcquireError>(outdated.error().inner), gpu::SurfaceAcquireError::Outdated);

  // Only one refusal is queued, so a second attempt would succeed; the failure shows that a
  // timeout is not retried. It must not call for a rebuild either.
  surface->refusals = {gpu::SurfaceAcquireError::Timeout};
  auto timeout = gpu::acquire_frame_texture(r);
  ASSERT_FALSE(timeout);
  EXPECT_FALSE((gpu::RenderError{timeout.error()}.calls_for_rebuild()));
}

TEST(FrameDrawing, ZeroSizedWindowDrawsNothingAndSkipsTheHook) {
  auto window = OffscreenWindow::open(4, 4);
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  scene::Scene scene(1.0f);
  bool called = false;
  // render returns an optional error, so false means success. A size of 0 x 0 succeeds without
  // calling the hook; the same empty scene at 4 x 4 does call it.
  EXPECT_FALSE(gpu::render(window->renderers(), scene, window->resources(), {}, 0, 0, [&] { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(gpu::render(window->renderers(), scene, window->resources(), {}, 4, 4, [&] { called = true; }));
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace kivoui::rendering
