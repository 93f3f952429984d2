// The GPU objects one window renders with: adapter, device, surface and its configuration, the
// uniforms and the unit quad. Created (and recreated after a failure) with the window's renderer.
// UI thread only; log target `kivoui::rendering::gpu::resources`.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "rendering/gpu/adapter_selection.h"
#include "rendering/gpu/errors.h"
#include "rendering/gpu/gl/device.h"
#include "rendering/gpu/surface.h"

namespace kivoui::rendering::gpu {

struct ChosenAdapterInfo {
  std::string name;
  std::string driver;
  std::string driver_info;
  GpuDeviceType device_type = GpuDeviceType::Other;
  GpuBackend backend = GpuBackend::Empty;
};

struct RendererResources {
  std::shared_ptr<Adapter> adapter;
  std::shared_ptr<Device> device;
  std::shared_ptr<Surface> surface;
  // Many readers (frame acquisition) or one writer (resize).
  mutable std::shared_mutex config_lock;
  SurfaceConfig config;
  std::shared_ptr<Buffer> uniforms_buffer;
  std::shared_ptr<Buffer> quad_index_buffer;
  std::shared_ptr<Buffer> quad_vertex_buffer;
  Backends backends;
};

struct RendererResourcesInputs {
  std::shared_ptr<Instance> instance;
  std::shared_ptr<Surface> surface;
  Backends enabled_backends;
  std::optional<GpuBackend> preferred_backend;
  GpuPowerPreference power_preference = GpuPowerPreference::HighPerformance;
  bool prime_flag = false;
  float width = 1;
  float height = 1;
  std::function<void(const ChosenAdapterInfo&)> on_chosen;
  // Adapters to try instead of the instance's own (tests and recovery tools); enumeration order.
  std::optional<std::vector<std::shared_ptr<Adapter>>> adapters;
};

struct NoUsableAdapter {
  static constexpr const char* display() { return "No usable GPU adapter was found"; }
};

std::expected<std::unique_ptr<RendererResources>, NoUsableAdapter> create_renderer_resources(
    RendererResourcesInputs inputs);

// The limits requested from every adapter: a conservative set with the adapter's texture sizes.
DeviceLimits requested_limits(const Adapter& adapter);

std::optional<ConfigureSurfaceError> configure_surface(Surface& surface, Device& device, const SurfaceConfig& config);

std::expected<SurfaceTexture, FrameAcquireError> acquire_frame_texture(RendererResources& resources);

void on_device_lost(std::string_view reason, std::string_view message);

}  // namespace kivoui::rendering::gpu
