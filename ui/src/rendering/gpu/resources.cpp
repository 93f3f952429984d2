/*
 * Builds what a window needs to draw through OpenGL and hands out the surface texture for a frame.
 * Creation walks the ordered adapters until one yields a current context, a usable configuration
 * and a configured surface, then adds the small buffers the pipelines share. Frame acquisition
 * uses the stored surface, device and configuration, and configures the surface again when its
 * texture is outdated or lost. Both paths go through the same error-scope pattern, in which each
 * push is matched by a pop before any result is examined.
 */
#include "rendering/gpu/resources.h"

#include <array>
#include <cstring>

#include "log.h"

namespace kivoui::rendering::gpu {

namespace {

auto logger() { return kivo::log::get("kivoui::rendering::gpu::resources"); }

// The span borrows the array's storage, so the array has to outlive its use.
template <typename T, std::size_t N>
std::span<const std::uint8_t> bytes_of(const std::array<T, N>& values) {
  return {reinterpret_cast<const std::uint8_t*>(values.data()), sizeof(T) * N};
}

// The scope is popped before either result is checked, which keeps the scopes balanced on failure.
// A captured validation error takes precedence over the surface's own error.
std::expected<SurfaceTexture, FrameAcquireError> current_texture_in_scope(RendererResources& r) {
  r.device->push_error_scope();
  auto texture = r.surface->current_texture(*r.device);
  if (auto error = r.device->pop_error_scope()) return std::unexpected(FrameAcquireError{std::move(*error)});
  if (!texture) return std::unexpected(FrameAcquireError{texture.error()});
  return *texture;
}

}  // namespace

DeviceLimits requested_limits(const Adapter& adapter) {
  DeviceLimits limits;
  limits.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
  limits.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
  limits.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
  return limits;
}

// Failures arrive by two routes, returned directly or captured by the scope; the direct one wins
// when both occur. The error carries the rejected configuration, and an empty result means
// success.
std::optional<ConfigureSurfaceError> configure_surface(Surface& surface, Device& device, const SurfaceConfig& config) {
  device.push_error_scope();
  auto direct = surface.configure(device, config);
  auto captured = device.pop_error_scope();
  if (direct) return ConfigureSurfaceError{std::move(*direct), config};
  if (captured) return ConfigureSurfaceError{std::move(*captured), config};
  return std::nullopt;
}

void on_device_lost(std::string_view reason, std::string_view message) {
  logger()->warn("The current device is lost. Reason: {}. Message: {}", reason, message);
}

std::expected<std::unique_ptr<RendererResources>, NoUsableAdapter> create_renderer_resources(
    RendererResourcesInputs in) {
  // The instance is dereferenced only when no adapter list was supplied.
  auto candidates = in.adapters ? std::move(*in.adapters) : in.instance->enumerate_adapters(in.enabled_backends);
  OrderedAdapters ordered = order_adapters(std::move(candidates), in.enabled_backends, in.preferred_backend,
                                           in.power_preference, in.prime_flag, *in.surface);

  auto resources = std::make_unique<RendererResources>();
  for (auto& adapter : ordered.adapters) {
    logger()->info("Verifying adapter \"{}\" is valid...", adapter->info.name);
    auto context = in.surface->create_context(*adapter);
    // GL calls act on the thread's current context, so it is made current before the device and
    // surface are set up on it.
    if (!context || !context->make_current()) {
      logger()->warn("Failed to create a logical device: {}", "the adapter could not create an OpenGL 4.3 context");
      continue;
    }
    auto device = std::make_shared<Device>(std::move(context), requested_limits(*adapter));
    auto config = surface_configuration_for(*adapter, *in.surface, in.width, in.height);
    if (!config) {
      logger()->warn("Failed to get default surface configuration");
      continue;
    }
    if (auto error = configure_surface(*in.surface, *device, *config)) {
      logger()->warn("Failed to create swapchain: {}", error->display());
      continue;
    }
    // Stored only after every step has passed, so a non-null device after the loop marks success.
    resources->adapter = adapter;
    resources->device = std::move(device);
    resources->config = *config;
    break;
  }
  if (!resources->device) {
    logger()->error("{}", NoUsableAdapter::display());
    return std::unexpected(NoUsableAdapter{});
  }

  const GpuAdapterInfo& info = resources->adapter->info;
  logger()->info("Using {} {} ({}) for rendering new window.", name(info.backend), name(info.device_type), info.name);
  if (in.on_chosen) in.on_chosen(ChosenAdapterInfo{info.name, info.driver, info.driver_info, info.device_type, info.backend});

  Device& device = *resources->device;
  // Sixteen bytes match the shaders' uniform block of two vec2. The viewport size has to be
  // written before drawing, because `to_clip` divides by it.
  const std::array<float, 4> no_uniforms{};
  resources->uniforms_buffer = device.create_buffer(bytes_of(no_uniforms), 16);
  // Two triangles share the diagonal from (1,0) to (0,1) but wind in opposite directions, so face
  // culling would drop half of each quad.
  const std::array<std::uint16_t, 6> indices{0, 1, 2, 2, 3, 1};
  resources->quad_index_buffer = device.create_buffer(bytes_of(indices), 12);
  const std::array<float, 8> vertices{0, 0, 1, 0, 0, 1, 1, 1};
  resources->quad_vertex_buffer = device.create_buffer(bytes_of(vertices), 32);
  device.set_device_lost_callback(on_device_lost);
  // Moved out last, since the adapter loop still dereferences it.
  resources->surface = std::move(in.surface);
  resources->backends = ordered.backends;
  return resources;
}

std::expected<SurfaceTexture, FrameAcquireError> acquire_frame_texture(RendererResources& r) {
  auto first = current_texture_in_scope(r);
  if (first || !first.error().is_surface()) return first;
  const SurfaceAcquireError e = std::get<SurfaceAcquireError>(first.error().inner);
  logger()->warn("Encountered error while getting the next swap chain texture: {}", display(e));
  if (e == SurfaceAcquireError::Outdated || e == SurfaceAcquireError::Lost) {
    // Copied under the shared lock so that the lock is released before the surface is configured.
    SurfaceConfig config;
    {
      std::shared_lock lock(r.config_lock);
      config = r.config;
    }
    if (configure_surface(*r.surface, *r.device, config))
      return std::unexpected(FrameAcquireError{SurfaceAcquireError::Other});
    auto second = current_texture_in_scope(r);
    // The caller gets the first error, which caused the retry; the second is only logged. There is
    // one retry per call.
    if (!second) {
      logger()->warn("Failed to recreate the swap chain: {}", second.error().display());
      return std::unexpected(FrameAcquireError{e});
    }
    logger()->info("Successfully recreated the swap chain");
    return second;
  }
  logger()->info("Skipping rendering the current frame...");
  return std::unexpected(FrameAcquireError{e});
}

}  // namespace kivoui::rendering::gpu
