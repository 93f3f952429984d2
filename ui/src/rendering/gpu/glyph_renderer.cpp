#include "rendering/gpu/glyph_renderer.h"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "fatal.h"
#include "rendering/debug_forms.h"
#include "log.h"

namespace kivoui::rendering::gpu {

std::uint8_t subpixel_variant(float x) {
  const float f = x - std::trunc(x);
  const float r = std::round(3.0f * f);
  // Float-to-byte conversion saturates (NaN and negatives give 0).
  const auto byte = static_cast<std::uint8_t>(std::isnan(r) || r <= 0 ? 0 : (r >= 255 ? 255 : r));
  return static_cast<std::uint8_t>(byte % 3);
}

std::optional<std::vector<GlyphBatch>> glyph_layer_data(GlyphRendererState& renderer, const scene::Layer& layer,
                                                        float s, Device& device, const GlyphRasterServices& services,
                                                        std::vector<GlyphInstance>& out) {
  if (layer.glyphs.empty()) return std::nullopt;
  std::map<std::size_t, std::vector<GlyphInstance>> by_texture;
  constexpr float channel_scale = 1.0f / 255.0f;
  for (const scene::Glyph& glyph : layer.glyphs) {
    const Vec2 p = glyph.position * s;
    const std::uint8_t variant = subpixel_variant(p.x);
    auto lookup = renderer.cache.get(glyph.glyph_key, s, variant, device, services);
    if (std::holds_alternative<GlyphCache::Empty>(lookup)) continue;
    // A glyph bigger than an atlas texture (a huge font size) is skipped alone: dropping the
    // whole layer for it would blank every other glyph of the layer on every frame.
    if (const auto* big = std::get_if<GlyphCache::TooLarge>(&lookup)) {
      kivo::log::get("kivoui::rendering::gpu::glyph")
          ->warn("Skipping a glyph of {}x{} px, larger than the glyph atlas: {}", big->width, big->height,
                 debug_glyph(glyph));
      continue;
    }
    if (const auto* error = std::get_if<std::string>(&lookup)) {
      kivo::log::get("kivoui::rendering::gpu::glyph")
          ->warn("Unable to get glyph out of glyph cache: {}, {}", *error, debug_glyph(glyph));
      return std::nullopt;
    }
    const GlyphEntry& e = std::get<GlyphEntry>(lookup);
    GlyphInstance gi{};
    gi.bounds = {p.x - static_cast<float>(variant) / 3.0f + e.raster_bounds.min_x, p.y + e.raster_bounds.min_y,
                 static_cast<float>(e.region[2] - e.region[0]), static_cast<float>(e.region[3] - e.region[1])};
    gi.uv_bounds = {e.uv[0], e.uv[1], e.uv[2] - e.uv[0], e.uv[3] - e.uv[1]};
    gi.fade_start = glyph.fade ? glyph.fade->start * s : 0 * s;
    gi.fade_end = glyph.fade ? glyph.fade->end * s : -1 * s;
    gi.color = {glyph.color.r * channel_scale, glyph.color.g * channel_scale, glyph.color.b * channel_scale,
                glyph.color.a * channel_scale};
    gi.is_emoji = e.is_color ? 1 : 0;
    by_texture[e.atlas_index].push_back(gi);
  }
  if (by_texture.empty()) return std::nullopt;
  std::vector<GlyphBatch> batches;
  for (auto& [texture, instances] : by_texture) {
    batches.push_back({texture, static_cast<std::uint32_t>(out.size()), static_cast<std::uint32_t>(instances.size())});
    out.insert(out.end(), instances.begin(), instances.end());
  }
  return batches;
}

void draw_glyphs(const GlyphRendererState& renderer, RenderPass& pass, const std::vector<GlyphBatch>& batches,
                 const Buffer* instance_buffer) {
  if (!instance_buffer) return;
  if (instance_buffer->size() == 0) kivo::fatal("glyph instance buffer must not be empty when drawing glyphs");
  pass.set_pipeline(*renderer.pipeline);
  pass.set_instance_buffer(*instance_buffer);
  const auto& textures = renderer.cache.atlas_textures();
  for (const GlyphBatch& batch : batches) {
    if (batch.atlas_index >= textures.size()) kivo::fatal("texture ID should be in atlas");
    pass.set_texture(textures[batch.atlas_index].bind_group);
    pass.draw_quads(batch.first, batch.count);
  }
}

}  // namespace kivoui::rendering::gpu
