// The per-instance records of the three pipelines, byte for byte as the vertex layouts read them.
#pragma once

#include <array>
#include <cstdint>

namespace kivoui::rendering::gpu {

using float2 = std::array<float, 2>;
using float3 = std::array<float, 3>;
using float4 = std::array<float, 4>;

struct RectInstance {
  float4 bounds;                  // origin x, y; width, height (device pixels)
  float2 background_start;        // unit coordinates of the rect
  float4 background_start_color;  // RGBA 0..1
  float2 background_end;
  float4 background_end_color;
  float4 border_width;            // top, right, bottom, left
  float2 border_start;
  float4 border_start_color;
  float2 border_end;
  float4 border_end_color;
  float4 corner_radius;           // top-left, top-right, bottom-left, bottom-right
  float2 drop_shadow_data;        // blur sigma (> 0 marks a shadow), padding
  float3 dashed_border_data;      // dash length, gap along x, gap along y
};
static_assert(sizeof(RectInstance) == 164);

struct GlyphInstance {
  float4 bounds;
  float4 uv_bounds;  // atlas coordinate of the top-left; extent
  float fade_start;  // x where the fade is fully opaque
  float fade_end;    // x where it is fully transparent
  float4 color;
  std::int32_t is_emoji;
};
static_assert(sizeof(GlyphInstance) == 60);

struct ImageInstance {
  float4 bounds;
  float4 color;  // icons: tint; images: only alpha (opacity)
  std::uint32_t is_icon;
  float4 corner_radius;
};
static_assert(sizeof(ImageInstance) == 52);

}  // namespace kivoui::rendering::gpu
