#include "rendering/gpu/image_renderer.h"

#include <cmath>

#include "fatal.h"
#include "rendering/gpu/rect_renderer.h"

namespace kivoui::rendering::gpu {

float quantised_opacity(float opacity) {
  const float v = std::clamp(opacity * 255.0f, 0.0f, 255.0f);
  return std::trunc(std::isnan(v) ? 0.0f : v) / 255.0f;
}

std::optional<ImageLayerData> image_layer_data(ImageRendererState& renderer, const scene::Layer& layer, float s,
                                               Device& device, std::vector<ImageInstance>& out) {
  if (layer.images.empty() && layer.icons.empty()) return std::nullopt;
  ImageLayerData data;
  data.first = static_cast<std::uint32_t>(out.size());
  for (const scene::SceneImage& image : layer.images) {
    const Vec2 o = image.bounds.min * s, z = (image.bounds.max - image.bounds.min) * s;
    const auto& r = image.corner_radius;
    out.push_back(ImageInstance{{o.x, o.y, z.x, z.y},
                                {0, 0, 0, quantised_opacity(image.opacity)},
                                0,
                                {resolve_radius(r[0], z, s), resolve_radius(r[1], z, s), resolve_radius(r[2], z, s),
                                 resolve_radius(r[3], z, s)}});
    data.textures.push_back(renderer.textures.get(image.image, device));
  }
  constexpr float channel_scale = 1.0f / 255.0f;
  for (const scene::SceneIcon& icon : layer.icons) {
    const Vec2 o = icon.bounds.min * s, z = (icon.bounds.max - icon.bounds.min) * s;
    const Color c = icon.color;
    const float alpha = c.a * channel_scale * std::clamp(icon.opacity, 0.0f, 1.0f);
    out.push_back(ImageInstance{{o.x, o.y, z.x, z.y},
                                {c.r * channel_scale, c.g * channel_scale, c.b * channel_scale, alpha},
                                1,
                                {0, 0, 0, 0}});
    data.textures.push_back(renderer.textures.get(icon.asset, device));
  }
  return data;
}

void draw_images(const ImageRendererState& renderer, RenderPass& pass, const ImageLayerData& data,
                 const Buffer* instance_buffer) {
  if (!instance_buffer) return;
  if (instance_buffer->size() == 0) kivo::fatal("image instance buffer must not be empty when drawing images");
  pass.set_pipeline(*renderer.pipeline);
  pass.set_instance_buffer(*instance_buffer);
  for (std::size_t n = 0; n < data.textures.size(); ++n) {
    if (data.textures[n] >= renderer.textures.size())
      kivo::fatal("texture should not leave cache between generating layer data and drawing");
    pass.set_texture(renderer.textures.bind_group(data.textures[n]));
    pass.draw_quads(data.first + static_cast<std::uint32_t>(n), 1);
  }
}

}  // namespace kivoui::rendering::gpu
