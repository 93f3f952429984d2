// The presentation surface of an SDL window: the renderer draws into the window's default
// framebuffer through an OpenGL 4.3 core context of its own and presents by swapping buffers.
// UI thread only.
#pragma once

#include <SDL.h>

#include "rendering/gpu/surface.h"

namespace kivoui::windowing::native {

// Sets the context attributes every window is created with; before the first window.
void set_gl_attributes();

class SdlSurface : public rendering::gpu::Surface {
 public:
  explicit SdlSurface(SDL_Window* window) : window_(window) {}
  ~SdlSurface() override;
  SdlSurface(const SdlSurface&) = delete;
  SdlSurface& operator=(const SdlSurface&) = delete;

  // Makes the window's context now; the next `create_context` hands it out. A window's context
  // needs only the driver the window was created through, not the adapter probe.
  void create_context_ahead();

  rendering::gpu::SurfaceCapabilities capabilities(const rendering::gpu::Adapter& adapter) const override;
  std::shared_ptr<rendering::gpu::GlContext> create_context(const rendering::gpu::Adapter& adapter) override;
  std::optional<rendering::gpu::GpuError> configure(rendering::gpu::Device& device,
                                                    const rendering::gpu::SurfaceConfig& config) override;
  std::expected<rendering::gpu::SurfaceTexture, rendering::gpu::SurfaceAcquireError> current_texture(
      rendering::gpu::Device& device) override;
  void present(rendering::gpu::Device& device, const rendering::gpu::SurfaceTexture& texture) override;

 private:
  SDL_Window* window_;
  SDL_GLContext ahead_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
};

}  // namespace kivoui::windowing::native
