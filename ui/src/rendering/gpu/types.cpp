/*
 * Gives GPU enums, backend sets and surface configurations a readable text form, and holds two
 * small conversions, one between texture formats and one from float lengths to pixel counts. The
 * `name` overloads are the base: `describe` and `debug_string` assemble their text from them.
 * Their views point at string literals, so callers may keep them. Those switches have no default,
 * which lets a compiler warn about an enumerator without a case; the return after each switch
 * covers values outside the enum.
 */
#include "rendering/gpu/types.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace kivoui::rendering::gpu {

// A value outside the enum also reads "Empty", so the text alone does not tell the two apart.
std::string_view name(GpuBackend backend) {
  switch (backend) {
    case GpuBackend::Empty: return "Empty";
    case GpuBackend::Vulkan: return "Vulkan";
    case GpuBackend::Metal: return "Metal";
    case GpuBackend::Dx12: return "Dx12";
    case GpuBackend::Gl: return "Gl";
    case GpuBackend::BrowserWebGpu: return "BrowserWebGpu";
  }
  return "Empty";
}

std::string_view name(GpuDeviceType type) {
  switch (type) {
    case GpuDeviceType::Other: return "Other";
    case GpuDeviceType::IntegratedGpu: return "IntegratedGpu";
    case GpuDeviceType::DiscreteGpu: return "DiscreteGpu";
    case GpuDeviceType::VirtualGpu: return "VirtualGpu";
    case GpuDeviceType::Cpu: return "Cpu";
  }
  return "Other";
}

// `Empty` is left out. A new backend has to be added both here and to the list in `describe`.
Backends Backends::all() {
  Backends b;
  for (auto k : {GpuBackend::Vulkan, GpuBackend::Metal, GpuBackend::Dx12, GpuBackend::Gl, GpuBackend::BrowserWebGpu})
    b.insert(k);
  return b;
}

// The order follows this list and not the order of insertion: a set filled with Gl and then Vulkan
// reads "Vulkan | Gl".
std::string Backends::describe() const {
  std::string out;
  for (auto k : {GpuBackend::Vulkan, GpuBackend::Metal, GpuBackend::Dx12, GpuBackend::Gl, GpuBackend::BrowserWebGpu}) {
    if (!contains(k)) continue;
    if (!out.empty()) out += " | ";
    out += name(k);
  }
  return out.empty() ? "(none)" : out;
}

std::string_view name(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8Unorm: return "Rgba8Unorm";
    case TextureFormat::Rgba8UnormSrgb: return "Rgba8UnormSrgb";
    case TextureFormat::Bgra8Unorm: return "Bgra8Unorm";
    case TextureFormat::Bgra8UnormSrgb: return "Bgra8UnormSrgb";
    case TextureFormat::Rgb10a2Unorm: return "Rgb10a2Unorm";
    case TextureFormat::Rgba16Float: return "Rgba16Float";
    case TextureFormat::Bc1RgbaUnorm: return "Bc1RgbaUnorm";
    case TextureFormat::Bc1RgbaUnormSrgb: return "Bc1RgbaUnormSrgb";
    case TextureFormat::Bc2RgbaUnorm: return "Bc2RgbaUnorm";
    case TextureFormat::Bc2RgbaUnormSrgb: return "Bc2RgbaUnormSrgb";
    case TextureFormat::Bc3RgbaUnorm: return "Bc3RgbaUnorm";
    case TextureFormat::Bc3RgbaUnormSrgb: return "Bc3RgbaUnormSrgb";
    case TextureFormat::Bc7RgbaUnorm: return "Bc7RgbaUnorm";
    case TextureFormat::Bc7RgbaUnormSrgb: return "Bc7RgbaUnormSrgb";
    case TextureFormat::Etc2Rgb8Unorm: return "Etc2Rgb8Unorm";
    case TextureFormat::Etc2Rgb8UnormSrgb: return "Etc2Rgb8UnormSrgb";
    case TextureFormat::Etc2Rgb8A1Unorm: return "Etc2Rgb8A1Unorm";
    case TextureFormat::Etc2Rgb8A1UnormSrgb: return "Etc2Rgb8A1UnormSrgb";
    case TextureFormat::Etc2Rgba8Unorm: return "Etc2Rgba8Unorm";
    case TextureFormat::Etc2Rgba8UnormSrgb: return "Etc2Rgba8UnormSrgb";
    case TextureFormat::Astc4x4Unorm: return "Astc4x4Unorm";
    case TextureFormat::Astc4x4UnormSrgb: return "Astc4x4UnormSrgb";
  }
  return "?";
}

// Formats without the suffix pass through unchanged, so applying this twice is harmless. Because
// of the default, a new sRGB format without its own case would silently keep its suffix.
TextureFormat remove_srgb_suffix(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8UnormSrgb: return TextureFormat::Rgba8Unorm;
    case TextureFormat::Bgra8UnormSrgb: return TextureFormat::Bgra8Unorm;
    case TextureFormat::Bc1RgbaUnormSrgb: return TextureFormat::Bc1RgbaUnorm;
    case TextureFormat::Bc2RgbaUnormSrgb: return TextureFormat::Bc2RgbaUnorm;
    case TextureFormat::Bc3RgbaUnormSrgb: return TextureFormat::Bc3RgbaUnorm;
    case TextureFormat::Bc7RgbaUnormSrgb: return TextureFormat::Bc7RgbaUnorm;
    case TextureFormat::Etc2Rgb8UnormSrgb: return TextureFormat::Etc2Rgb8Unorm;
    case TextureFormat::Etc2Rgb8A1UnormSrgb: return TextureFormat::Etc2Rgb8A1Unorm;
    case TextureFormat::Etc2Rgba8UnormSrgb: return TextureFormat::Etc2Rgba8Unorm;
    case TextureFormat::Astc4x4UnormSrgb: return TextureFormat::Astc4x4Unorm;
    default: return f;
  }
}

std::string_view name(PresentMode m) {
  switch (m) {
    case PresentMode::AutoVsync: return "AutoVsync";
    case PresentMode::AutoNoVsync: return "AutoNoVsync";
    case PresentMode::Fifo: return "Fifo";
    case PresentMode::FifoRelaxed: return "FifoRelaxed";
    case PresentMode::Immediate: return "Immediate";
    case PresentMode::Mailbox: return "Mailbox";
  }
  return "?";
}

std::string_view name(CompositeAlphaMode m) {
  switch (m) {
    case CompositeAlphaMode::Auto: return "Auto";
    case CompositeAlphaMode::Opaque: return "Opaque";
    case CompositeAlphaMode::PreMultiplied: return "PreMultiplied";
    case CompositeAlphaMode::PostMultiplied: return "PostMultiplied";
    case CompositeAlphaMode::Inherit: return "Inherit";
  }
  return "?";
}

// Doubled braces are fmt's escape for literal ones, and `{:#x}` prints usage as prefixed
// hexadecimal, so 16 appears as 0x10.
std::string SurfaceConfig::debug_string() const {
  std::string views;
  // The separator goes before each name but the first, so an empty list prints as `[]`.
  for (auto f : view_formats) views += (views.empty() ? "" : ", ") + std::string(name(f));
  return fmt::format(
      "SurfaceConfiguration {{\n    usage: {:#x},\n    format: {},\n    width: {},\n    height: {},\n"
      "    present_mode: {},\n    desired_maximum_frame_latency: {},\n    alpha_mode: {},\n    view_formats: [{}],\n}}",
      usage, name(format), width, height, name(present_mode), desired_maximum_frame_latency, name(alpha_mode), views);
}

// Fractions are dropped, so 1279.9 gives 1279 and 0.9 gives 0. The range checks must precede the
// cast, because converting an out-of-range float to an integer is undefined behaviour.
std::uint32_t to_pixels(float value) {
  // NaN needs its own test, as it compares false with everything and would pass both range checks.
  if (std::isnan(value) || value <= 0) return 0;
  // The literal rounds to 4294967296 as a float. The largest float below that is 4294967040, which
  // fits, so whatever passes this line can be cast; infinity stops here.
  if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace kivoui::rendering::gpu
