// Scene glyphs to glyph instances sampling the atlas, grouped by atlas texture so a layer needs
// one draw per texture. Glyphs sit at horizontal sub-pixel precision: each is rasterised in one
// of three phases (0, 1/3, 2/3 px) and its quad is shifted back by that phase.
#pragma once

#include <optional>
#include <vector>

#include "rendering/gpu/instances.h"
#include "rendering/gpu/pipelines.h"
#include "scene/scene.h"

namespace kivoui::rendering::gpu {

struct GlyphBatch {
  std::size_t atlas_index = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// round(3 * fract(x)) clamped to a byte, modulo 3; negative positions give 0.
std::uint8_t subpixel_variant(float x);

std::optional<std::vector<GlyphBatch>> glyph_layer_data(GlyphRendererState& renderer, const scene::Layer& layer,
                                                        float scale, Device& device,
                                                        const GlyphRasterServices& services,
                                                        std::vector<GlyphInstance>& instances);

void draw_glyphs(const GlyphRendererState& renderer, RenderPass& pass, const std::vector<GlyphBatch>& batches,
                 const Buffer* instance_buffer);

}  // namespace kivoui::rendering::gpu
