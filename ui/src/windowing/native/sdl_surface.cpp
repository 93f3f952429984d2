/*
 * Gives the renderer an OpenGL context for an SDL window and presents by swapping its buffers. A
 * context may be made early and kept in `ahead_` until `create_context` hands it over; from then
 * on the returned object owns it. `configure` must succeed before `current_texture` yields a
 * frame, because it records the size that the frame reports.
 */
#include "windowing/native/sdl_surface.h"

#include <utility>

#include "log.h"

namespace kivoui::windowing::native {

namespace gpu = rendering::gpu;

namespace {

// Owns the context and deletes it on destruction, but only borrows the window, which must outlive
// it.
class SdlGlContext : public gpu::GlContext {
 public:
  SdlGlContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~SdlGlContext() override { SDL_GL_DeleteContext(context_); }
  bool make_current() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

}  // namespace

void set_gl_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Alpha bits in the framebuffer are what the PreMultiplied mode offered by `capabilities` needs.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

gpu::SurfaceCapabilities SdlSurface::capabilities(const gpu::Adapter&) const {
  return {{gpu::TextureFormat::Rgba8Unorm},
          {gpu::PresentMode::Fifo, gpu::PresentMode::Immediate},
          {gpu::CompositeAlphaMode::Opaque, gpu::CompositeAlphaMode::PreMultiplied}};
}

SdlSurface::~SdlSurface() {
  // Only a context that nobody took is still here; one handed out is deleted by its
  // `SdlGlContext`.
  if (ahead_) SDL_GL_DeleteContext(ahead_);
}

void SdlSurface::create_context_ahead() {
  if (ahead_) return;
  ahead_ = SDL_GL_CreateContext(window_);
  // Released again: an adapter probe on this thread makes its own context current meanwhile,
  // and SDL, which remembers this one as current, would then not bind it when asked to.
  if (ahead_) SDL_GL_MakeCurrent(window_, nullptr);
}

std::shared_ptr<gpu::GlContext> SdlSurface::create_context(const gpu::Adapter&) {
  // The exchange empties `ahead_`, so the context has one owner and a second call makes a new one.
  SDL_GLContext context = ahead_ ? std::exchange(ahead_, nullptr) : SDL_GL_CreateContext(window_);
  if (!context) {
    kivo::log::get("kivoui::windowing::native::surface")->warn("Could not create an OpenGL context: {}", SDL_GetError());
    return nullptr;
  }
  return std::make_shared<SdlGlContext>(window_, context);
}

std::optional<gpu::GpuError> SdlSurface::configure(gpu::Device& device, const gpu::SurfaceConfig& config) {
  // The swap interval set below applies to the current context, so this comes first. A refused
  // configuration leaves the earlier size in force.
  if (!device.make_current()) return gpu::GpuError::internal("Unable to make the device's context current");
  if (config.width == 0 || config.height == 0) return gpu::GpuError::validation("Surface size must not be zero");
  // Frames follow repaint requests, never a frame clock, so presenting need not wait for vsync.
  SDL_GL_SetSwapInterval(config.present_mode == gpu::PresentMode::Fifo ? 1 : 0);
  width_ = config.width;
  height_ = config.height;
  return std::nullopt;
}

std::expected<gpu::SurfaceTexture, gpu::SurfaceAcquireError> SdlSurface::current_texture(gpu::Device&) {
  // The size is zero until the first successful `configure`.
  if (width_ == 0 || height_ == 0) return std::unexpected(gpu::SurfaceAcquireError::Outdated);
  return gpu::SurfaceTexture{0, width_, height_, gpu::TextureFormat::Rgba8Unorm};
}

void SdlSurface::present(gpu::Device&, const gpu::SurfaceTexture&) { SDL_GL_SwapWindow(window_); }

}  // namespace kivoui::windowing::native
