// Value types of the GPU layer: back ends, adapters, texture formats and surface configuration.
//
// Names follow the WebGPU vocabulary that the renderer's logic is written in; our one back end is
// OpenGL 4.3 core (see gl/device.h), and the other back ends exist as names only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivoui::rendering::gpu {

enum class GpuBackend : std::uint8_t { Empty = 0, Vulkan = 1, Metal = 2, Dx12 = 3, Gl = 4, BrowserWebGpu = 5 };
enum class GpuDeviceType : std::uint8_t { Other = 0, IntegratedGpu = 1, DiscreteGpu = 2, VirtualGpu = 3, Cpu = 4 };
enum class GpuPowerPreference : std::uint8_t { LowPower = 0, HighPerformance = 1 };

std::string_view name(GpuBackend backend);
std::string_view name(GpuDeviceType type);

// A set of back ends as bits (1 << backend).
struct Backends {
  std::uint8_t bits = 0;
  static Backends all();
  bool contains(GpuBackend b) const { return bits & (1u << static_cast<unsigned>(b)); }
  void insert(GpuBackend b) { bits |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(b)); }
  bool empty() const { return bits == 0; }
  std::string describe() const;
  friend constexpr bool operator==(Backends, Backends) = default;
};

struct GpuAdapterInfo {
  std::string name;
  std::uint32_t vendor = 0;
  std::uint32_t device = 0;
  GpuDeviceType device_type = GpuDeviceType::Other;
  std::string driver;
  std::string driver_info;
  GpuBackend backend = GpuBackend::Empty;
};

enum class TextureFormat : std::uint8_t {
  Rgba8Unorm, Rgba8UnormSrgb, Bgra8Unorm, Bgra8UnormSrgb, Rgb10a2Unorm, Rgba16Float,
  Bc1RgbaUnorm, Bc1RgbaUnormSrgb, Bc2RgbaUnorm, Bc2RgbaUnormSrgb, Bc3RgbaUnorm, Bc3RgbaUnormSrgb,
  Bc7RgbaUnorm, Bc7RgbaUnormSrgb, Etc2Rgb8Unorm, Etc2Rgb8UnormSrgb, Etc2Rgb8A1Unorm, Etc2Rgb8A1UnormSrgb,
  Etc2Rgba8Unorm, Etc2Rgba8UnormSrgb, Astc4x4Unorm, Astc4x4UnormSrgb,
};
std::string_view name(TextureFormat format);
// The linear twin of an sRGB format; every other format maps to itself.
TextureFormat remove_srgb_suffix(TextureFormat format);

enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };
enum class CompositeAlphaMode : std::uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };
std::string_view name(PresentMode mode);
std::string_view name(CompositeAlphaMode mode);

namespace texture_usage {
inline constexpr std::uint32_t copy_src = 1, copy_dst = 2, texture_binding = 4, storage_binding = 8,
                               render_attachment = 16;
}

struct SurfaceConfig {
  std::uint32_t usage = texture_usage::render_attachment;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PresentMode present_mode = PresentMode::Fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
  CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
  std::vector<TextureFormat> view_formats;

  // Multi-line debug form: the record name and one field per line.
  std::string debug_string() const;
  friend bool operator==(const SurfaceConfig&, const SurfaceConfig&) = default;
};

// What a surface supports on one adapter.
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<CompositeAlphaMode> alpha_modes;
};

// Float window size to whole pixels: truncation, negative and NaN give 0, large values saturate.
std::uint32_t to_pixels(float value);

}  // namespace kivoui::rendering::gpu
