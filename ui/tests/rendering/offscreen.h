// An off-screen window for rendering tests: EGL surfaceless on Mesa, pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "rendering/gpu/gl/egl.h"
#include "rendering/gpu/instance.h"
#include "rendering/gpu/pipelines.h"
#include "rendering/gpu/renderer.h"
#include "rendering/gpu/resources.h"

namespace kivoui::rendering::testing {

struct Rgba {
  int r, g, b, a;
};

class OffscreenWindow {
 public:
  // Skips the calling test when no OpenGL 4.3 context is available.
  static std::unique_ptr<OffscreenWindow> open(std::uint32_t width, std::uint32_t height);

  // Renders and returns whether it succeeded.
  bool draw(const scene::Scene& scene, const GlyphRasterServices& services = {});
  Rgba pixel(std::uint32_t x, std::uint32_t y) const;
  const std::vector<std::uint8_t>& pixels() const { return surface_->presented_pixels(); }

  gpu::Renderers& renderers() { return *renderers_; }
  gpu::RendererResources& resources() { return *resources_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::shared_ptr<gpu::OffscreenSurface> surface_;
  std::unique_ptr<gpu::RendererResources> resources_;
  std::unique_ptr<gpu::Renderers> renderers_;
  std::uint32_t width_ = 0, height_ = 0;
};

// Compares against a golden PPM under tests/rendering/golden/, within a per-channel tolerance;
// KIVO_UPDATE_GOLDEN=1 rewrites the file instead.
::testing::AssertionResult matches_golden(const OffscreenWindow& window, const std::string& name, int tolerance = 8);

}  // namespace kivoui::rendering::testing
