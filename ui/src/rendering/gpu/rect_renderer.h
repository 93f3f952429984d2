// Scene rectangles to rect instances: device-pixel geometry, fills as two-point gradients,
// per-side border widths, resolved corner radii, fitted dashes, and a shadow instance beneath
// every rectangle that casts one.
#pragma once

#include <optional>
#include <vector>

#include "rendering/gpu/instances.h"
#include "scene/scene.h"

namespace kivoui::rendering::gpu {

struct InstanceRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// The fitted gap of one side: whole dashes at both ends, or 0 (solid) when two dashes and a gap
// do not fit.
float fitted_dash_gap(float side_length, float dash, float gap);

// The radius of one corner in device pixels, for a box of device size `size`.
float resolve_radius(const scene::CornerRadius& radius, Vec2 size, float scale);

// One flat colour, square corners, no border and no shadow: what the plain pipeline draws alike.
bool is_plain(const RectInstance& rect);

std::optional<InstanceRange> rect_layer_data(const scene::Layer& layer, float scale,
                                             std::vector<RectInstance>& instances);

}  // namespace kivoui::rendering::gpu
