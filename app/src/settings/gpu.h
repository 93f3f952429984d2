// Which graphics adapter and back-end the renderer prefers.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::gpu {

enum class GraphicsBackend : std::uint8_t { Empty, Dx12, Vulkan, Gl, Metal, BrowserWebGpu };
// The argument only picks the overload; its value is ignored. Names stand in enumerator order, so
// a value's number is the index of its name: Vulkan is 2 and entry 2 is "Vulkan". Adding or moving
// an enumerator means changing this list and its size too.
constexpr std::array<std::string_view, 6> variant_names(GraphicsBackend) {
  return {"Empty", "Dx12", "Vulkan", "Gl", "Metal", "BrowserWebGpu"};
}

struct PreferLowPowerGPU : Setting<bool> {
  static constexpr std::string_view type_name = "PreferLowPowerGPU", storage_key = "PreferLowPowerGPU";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() { return true; }
};
struct PreferredGraphicsBackend : Setting<std::optional<GraphicsBackend>> {
  static constexpr std::string_view type_name = "PreferredGraphicsBackend", storage_key = "PreferredGraphicsBackend";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::windows();
  // No value means no choice was made, which stays distinct from each named back-end, Empty
  // included.
  static std::optional<GraphicsBackend> default_value() { return std::nullopt; }
};

struct GPUSettings : SettingsGroup<GPUSettings, PreferLowPowerGPU, PreferredGraphicsBackend> {
  static constexpr std::string_view log_target = "kivo::settings::gpu";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::gpu
