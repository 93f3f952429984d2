// Ordering the adapters of a window by driver exceptions, device type and back-end preference.
//
// An exception never removes an adapter, it only moves it down: a machine that has only a bad
// adapter still renders with it. Log target `kivoui::rendering::gpu::resources`.
#pragma once

#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rendering/gpu/instance.h"
#include "rendering/gpu/surface.h"

namespace kivoui::rendering::gpu {

// 0 no exception, 1 deprioritized, 2 strongly deprioritized; lower sorts first.
using AdapterPenalty = std::uint8_t;

// Dotted version texts, compared component by component with missing components as zero.
struct Version {
  std::vector<std::uint64_t> components;
  // None when a component is not a number.
  static std::optional<Version> parse(std::string_view text, std::size_t max_components = SIZE_MAX);
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

bool mesa_older_than(std::string_view driver_info, std::string_view threshold);
AdapterPenalty adapter_penalty(const GpuAdapterInfo& adapter, bool prime_flag);

struct OrderedAdapters {
  std::vector<std::shared_ptr<Adapter>> adapters;
  Backends backends;
};

// Sorts `adapters` (enumeration order) and keeps those that can present to the surface.
OrderedAdapters order_adapters(std::vector<std::shared_ptr<Adapter>> adapters, Backends enabled,
                               std::optional<GpuBackend> preferred, GpuPowerPreference power, bool prime_flag,
                               const Surface& surface);
// Enumerates the instance's adapters for `enabled` first.
OrderedAdapters order_adapters(const Instance& instance, Backends enabled, std::optional<GpuBackend> preferred,
                               GpuPowerPreference power, bool prime_flag, const Surface& surface);

// The surface's starting configuration for the adapter at a size (see resources.h).
std::optional<SurfaceConfig> surface_configuration_for(const Adapter& adapter, const Surface& surface, float width,
                                                       float height);

}  // namespace kivoui::rendering::gpu
