#include "rendering/gpu/rect_renderer.h"

#include <cmath>

namespace kivoui::rendering::gpu {

namespace {

constexpr float channel_scale = 1.0f / 255.0f;

float4 to_float(Color c) {
  return {c.r * channel_scale, c.g * channel_scale, c.b * channel_scale, c.a * channel_scale};
}

struct Gradient {
  float2 start{0, 0};
  float4 start_color{};
  float2 end{1, 0};
  float4 end_color{};
};

Gradient gradient_of(const scene::Fill& fill) {
  if (const auto* color = std::get_if<Color>(&fill)) return {{0, 0}, to_float(*color), {1, 0}, to_float(*color)};
  if (const auto* g = std::get_if<scene::LinearGradient>(&fill))
    return {{g->start.x, g->start.y}, to_float(g->start_color), {g->end.x, g->end.y}, to_float(g->end_color)};
  return {};
}

float4 radii(const scene::CornerRadii& r, Vec2 size, float scale) {
  return {resolve_radius(r[0], size, scale), resolve_radius(r[1], size, scale), resolve_radius(r[2], size, scale),
          resolve_radius(r[3], size, scale)};
}

}  // namespace

float resolve_radius(const scene::CornerRadius& radius, Vec2 size, float scale) {
  switch (radius.kind) {
    case scene::CornerRadius::Kind::points: return radius.value * scale;
    case scene::CornerRadius::Kind::percentage:
      return radius.value / 100.0f * (std::isnan(size.y) ? size.x : std::min(size.x, size.y));
    case scene::CornerRadius::Kind::unset: return 0;
  }
  return 0;
}

float fitted_dash_gap(float length, float d, float g) {
  if (2 * d + g > length) return 0;
  const float n = std::floor(length / (d + g));
  const float a = (length - d * n) / (n - 1);
  const float b = (length - d * (n + 1)) / n;
  return (b > 0 && std::abs(b - g) <= std::abs(a - g)) ? b : a;
}

bool is_plain(const RectInstance& r) {
  constexpr float4 none{0, 0, 0, 0};
  return r.corner_radius == none && r.border_width == none && !(r.drop_shadow_data[0] > 0) &&
         r.background_start_color == r.background_end_color;
}

std::optional<InstanceRange> rect_layer_data(const scene::Layer& layer, float s, std::vector<RectInstance>& out) {
  if (layer.rects.empty()) return std::nullopt;
  const auto first = static_cast<std::uint32_t>(out.size());
  out.reserve(out.size() + layer.rects.size());
  for (const scene::SceneRect& rect : layer.rects) {
    const Vec2 o = rect.bounds.min * s;
    const Vec2 z = (rect.bounds.max - rect.bounds.min) * s;

    if (rect.drop_shadow) {
      const scene::DropShadow& shadow = *rect.drop_shadow;
      const float p = shadow.spread * s;
      const Vec2 so = o + shadow.offset * s - Vec2{p, p};
      const Vec2 sz = z + Vec2{2 * p, 2 * p};
      RectInstance si{};
      si.bounds = {so.x, so.y, sz.x, sz.y};
      si.background_start = {0, 0};
      si.background_end = {1, 0};
      si.background_start_color = si.background_end_color = to_float(shadow.color);
      si.border_start = {0, 0};
      si.border_end = {1, 0};
      si.corner_radius = radii(rect.corner_radius, sz, s);
      si.drop_shadow_data = {shadow.blur_radius * s, p};
      out.push_back(si);
    }

    RectInstance ri{};
    ri.bounds = {o.x, o.y, z.x, z.y};
    const Gradient background = gradient_of(rect.background);
    ri.background_start = background.start;
    ri.background_start_color = background.start_color;
    ri.background_end = background.end;
    ri.background_end_color = background.end_color;
    const Gradient border = gradient_of(rect.border.fill);
    ri.border_start = border.start;
    ri.border_start_color = border.start_color;
    ri.border_end = border.end;
    ri.border_end_color = border.end_color;
    const float w = rect.border.width * s;
    ri.border_width = {rect.border.top ? w : 0, rect.border.right ? w : 0, rect.border.bottom ? w : 0,
                       rect.border.left ? w : 0};
    ri.corner_radius = radii(rect.corner_radius, z, s);
    const scene::Dash& dash = rect.border.dash;
    if (dash.mode != scene::DashMode::solid) {
      const float d = dash.dash_length * s, g = dash.gap_length * s;
      ri.dashed_border_data = dash.mode == scene::DashMode::exact_gap
                                  ? float3{d, g, g}
                                  : float3{d, fitted_dash_gap(z.x, d, g), fitted_dash_gap(z.y, d, g)};
    }
    out.push_back(ri);
  }
  return InstanceRange{first, static_cast<std::uint32_t>(out.size()) - first};
}

}  // namespace kivoui::rendering::gpu
