// EGL on Mesa's surfaceless platform: adapters and off-screen surfaces without a window system.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "rendering/gpu/surface.h"

namespace kivoui::rendering::gpu {

// One initialised surfaceless EGL display; contexts made on it are OpenGL 4.3 core.
class EglDisplay : public std::enable_shared_from_this<EglDisplay> {
 public:
  // None when EGL or the surfaceless platform is missing.
  static std::shared_ptr<EglDisplay> open();
  ~EglDisplay();
  std::shared_ptr<GlContext> create_context();
  // What the display's driver reports, read through a short-lived context.
  std::optional<Adapter> describe_adapter();

 private:
  EglDisplay() = default;
  void* display_ = nullptr;
};

// Draws into a colour texture attached to a framebuffer object of the configured size.
class OffscreenSurface : public Surface {
 public:
  explicit OffscreenSurface(std::vector<TextureFormat> formats = {TextureFormat::Rgba8UnormSrgb,
                                                                  TextureFormat::Rgba8Unorm});
  ~OffscreenSurface() override;

  SurfaceCapabilities capabilities(const Adapter& adapter) const override;
  std::shared_ptr<GlContext> create_context(const Adapter& adapter) override;
  std::optional<GpuError> configure(Device& device, const SurfaceConfig& config) override;
  std::expected<SurfaceTexture, SurfaceAcquireError> current_texture(Device& device) override;
  void present(Device& device, const SurfaceTexture& texture) override;

  // The last presented frame, RGBA rows top first; empty before the first present.
  const std::vector<std::uint8_t>& presented_pixels() const { return presented_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  void release();

  std::vector<TextureFormat> formats_;
  std::uint32_t framebuffer_ = 0;
  std::uint32_t color_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> presented_;
};

}  // namespace kivoui::rendering::gpu
