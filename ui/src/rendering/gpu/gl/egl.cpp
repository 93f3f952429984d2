/*
 * Provides OpenGL contexts without a window and a surface that renders into a texture. An opened
 * display creates contexts and describes its adapter; the adapter holds the display, and the
 * surface uses it to create the context for a device. The surface must be configured before it
 * hands out a frame, and presenting copies that frame into memory. Contexts and adapters share
 * ownership of the display object, so it outlives them.
 */
#include "rendering/gpu/gl/egl.h"

#include <cstring>
#include <string>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "rendering/gpu/gl/gl.h"

namespace kivoui::rendering::gpu {

namespace {

class EglContext : public GlContext {
 public:
  EglContext(std::shared_ptr<EglDisplay> owner, EGLDisplay display, EGLContext context)
      : owner_(std::move(owner)), display_(display), context_(context) {}
  ~EglContext() override {
    // A context that is still current is not destroyed until it is released, so it is unbound from
    // this thread first.
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  bool make_current() override {
    // Skips a needless switch, which makes frequent calls cheap. No surface is bound, so drawing
    // has to go to a framebuffer object.
    if (eglGetCurrentContext() == context_) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }

 private:
  std::shared_ptr<EglDisplay> owner_;  // keeps the display initialised while the context lives
  EGLDisplay display_;
  EGLContext context_;
};

// glGetString returns null on failure, for example without a current context, and a std::string
// must not be built from null.
std::string gl_string(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

}  // namespace

std::shared_ptr<EglDisplay> EglDisplay::open() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // A missing entry point, a missing platform and a failed initialisation all give null, so
  // callers need only one check.
  if (!get_platform_display) return nullptr;
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return nullptr;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return nullptr;
  auto result = std::shared_ptr<EglDisplay>(new EglDisplay());
  result->display_ = display;
  return result;
}

// Displays are reference counted inside EGL per native display, so the display is left
// initialised: terminating it would pull it from under other holders in the process.
EglDisplay::~EglDisplay() = default;

std::shared_ptr<GlContext> EglDisplay::create_context() {
  // The bound API is per-thread state and starts as OpenGL ES, so it must be set before the
  // context is created.
  if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // No configuration is needed because the context is never paired with an EGL surface here. It
  // shares no objects with other contexts, so textures and buffers made in one cannot be used in
  // another.
  EGLContext context = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return nullptr;
  return std::make_shared<EglContext>(shared_from_this(), display_, context);
}

std::optional<Adapter> EglDisplay::describe_adapter() {
  auto context = create_context();
  // The strings and limits below can only be read while a context is current.
  if (!context || !context->make_current()) return std::nullopt;
  Adapter adapter;
  adapter.egl = shared_from_this();
  adapter.info.backend = GpuBackend::Gl;
  adapter.info.name = gl_string(GL_RENDERER);
  const std::string version = gl_string(GL_VERSION);
  // Mesa reports "4.5 (Core Profile) Mesa 22.3.6": the driver info is the part from "Mesa" on.
  if (auto at = version.find("Mesa"); at != std::string::npos) adapter.info.driver_info = version.substr(at);
  else adapter.info.driver_info = version;
  // The driver's own name: the renderer's first word for Mesa's software rasterisers, else the vendor.
  const std::string first_word = adapter.info.name.substr(0, adapter.info.name.find(' '));
  // A renderer text such as "llvmpipe (LLVM 15)" yields the first word "llvmpipe" and the Cpu
  // type. A text without a space is taken whole. Other renderers count as Other, because OpenGL
  // does not say whether a GPU is integrated or discrete.
  const bool software = first_word == "llvmpipe" || first_word == "softpipe" || first_word == "lavapipe";
  adapter.info.driver = software ? first_word : gl_string(GL_VENDOR);
  adapter.info.device_type = software ? GpuDeviceType::Cpu : GpuDeviceType::Other;
  GLint max_2d = 0, max_3d = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_2d);
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max_3d);
  // OpenGL has one limit for both 1D and 2D textures.
  adapter.max_texture_dimension_1d = adapter.max_texture_dimension_2d = static_cast<std::uint32_t>(max_2d);
  adapter.max_texture_dimension_3d = static_cast<std::uint32_t>(max_3d);
  // Leaves the thread with no current context, so a caller that had one bound must make it current
  // again.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return adapter;
}

OffscreenSurface::OffscreenSurface(std::vector<TextureFormat> formats) : formats_(std::move(formats)) {}

OffscreenSurface::~OffscreenSurface() { release(); }

// Works on the current context, which must be the one that made the objects. Zeroing the ids makes
// repeated calls harmless and lets current_texture see that there is no target.
void OffscreenSurface::release() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (color_) glDeleteTextures(1, &color_);
  framebuffer_ = color_ = 0;
}

SurfaceCapabilities OffscreenSurface::capabilities(const Adapter& adapter) const {
  // Empty lists say that this surface supports nothing on an adapter without an EGL display.
  if (!adapter.egl) return {};
  return {formats_, {PresentMode::Fifo, PresentMode::Immediate},
          {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied, CompositeAlphaMode::PostMultiplied}};
}

std::shared_ptr<GlContext> OffscreenSurface::create_context(const Adapter& adapter) {
  return adapter.egl ? adapter.egl->create_context() : nullptr;
}

std::optional<GpuError> OffscreenSurface::configure(Device& device, const SurfaceConfig& config) {
  // The checks run before release, so a refused size leaves the previous target usable. The
  // context comes first because both deleting and creating objects need it. A size equal to the
  // limit passes: with 8192, a width of 8192 is accepted and 8193 is refused.
  if (!device.make_current()) return GpuError::internal("Unable to make the device's context current");
  if (config.width == 0 || config.height == 0) return GpuError::validation("Surface size must not be zero");
  if (config.width > device.limits().max_texture_dimension_2d ||
      config.height > device.limits().max_texture_dimension_2d)
    return GpuError::validation("Surface size exceeds the maximum texture dimension");
  release();
  glGenTextures(1, &color_);
  glBindTexture(GL_TEXTURE_2D, color_);
  // The storage is RGBA8 whatever format the configuration names, which matches the format
  // current_texture reports.
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(config.width), static_cast<GLsizei>(config.height));
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) return GpuError::validation("Off-screen framebuffer is incomplete");
  width_ = config.width;
  height_ = config.height;
  return std::nullopt;
}

std::expected<SurfaceTexture, SurfaceAcquireError> OffscreenSurface::current_texture(Device&) {
  // There is no swap chain: the same framebuffer is returned for each frame until the next
  // configure, so earlier contents remain until a pass clears them.
  if (!framebuffer_) return std::unexpected(SurfaceAcquireError::Outdated);
  return SurfaceTexture{framebuffer_, width_, height_, TextureFormat::Rgba8Unorm};
}

void OffscreenSurface::present(Device& device, const SurfaceTexture& texture) {
  // Reading back waits for the GPU to finish the frame, then replaces the previously presented
  // pixels.
  presented_ = device.read_pixels(texture);
}

}  // namespace kivoui::rendering::gpu
