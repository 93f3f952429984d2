// Adapters and the presentation surface of a window, as the GPU layer reports them.
//
// A surface is where a window's frames go: on screen the windowing layer provides one over its
// SDL window, off screen `OffscreenSurface` (gl/egl.h) draws into a framebuffer that tests read
// back. UI thread only.
#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "rendering/gpu/errors.h"
#include "rendering/gpu/gl/device.h"
#include "rendering/gpu/types.h"

namespace kivoui::rendering::gpu {

class EglDisplay;

struct Adapter {
  GpuAdapterInfo info;
  std::uint32_t max_texture_dimension_1d = 8192;
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_texture_dimension_3d = 2048;
  // The display the adapter was found on; absent for adapters that did not come from EGL.
  std::shared_ptr<EglDisplay> egl;
};

class Surface {
 public:
  virtual ~Surface() = default;
  // Empty formats or present modes mean the adapter cannot present here.
  virtual SurfaceCapabilities capabilities(const Adapter& adapter) const = 0;
  // A context for a device on `adapter` that can draw to this surface; null when it cannot.
  virtual std::shared_ptr<GlContext> create_context(const Adapter& adapter) = 0;
  virtual std::optional<GpuError> configure(Device& device, const SurfaceConfig& config) = 0;
  virtual std::expected<SurfaceTexture, SurfaceAcquireError> current_texture(Device& device) = 0;
  virtual void present(Device& device, const SurfaceTexture& texture) = 0;
  virtual void discard(const SurfaceTexture&) {}
};

}  // namespace kivoui::rendering::gpu
