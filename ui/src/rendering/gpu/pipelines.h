// The three render pipelines over the shared unit quad, and the state their renderers keep.
//
// Every primitive is one instance of the quad; bind group 0 is the uniforms (viewport size), the
// glyph and image pipelines bind their texture at group 1. Created with the window's resources
// and recreated with them.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "rendering/glyph_cache.h"
#include "rendering/gpu/errors.h"
#include "rendering/gpu/resources.h"
#include "rendering/texture_cache.h"

namespace kivoui::rendering::gpu {

struct GlyphRendererState {
  std::shared_ptr<RenderPipeline> pipeline;
  GlyphCache cache;
};

struct ImageRendererState {
  std::shared_ptr<RenderPipeline> pipeline;
  TextureCache textures;
};

struct Renderers {
  GlyphRendererState glyph;
  ImageRendererState image;
  std::shared_ptr<RenderPipeline> rect_pipeline;
  // Draws the rects `is_plain` picks, with the same instance records.
  std::shared_ptr<RenderPipeline> plain_rect_pipeline;
};

// A window passes glyph rendering mode 2, which no scene carries, so its first frame starts from
// an empty atlas.
inline constexpr std::uint8_t initial_glyph_rendering_mode = 2;

Renderers create_pipelines(RendererResources& resources, std::uint8_t glyph_rendering_mode);
// Compiles the four programs in the device's context and drops them: the driver's compiler
// does its one-time set-up, and keeps what it caches, before a window's renderer needs them.
void compile_pipelines_ahead(Device& device);

// A buffer with its contents (size rounded up to a multiple of 4; empty contents give size 0),
// created inside a validation scope.
std::expected<std::shared_ptr<Buffer>, RenderError> create_buffer_init(Device& device, std::string_view label,
                                                                       std::span<const std::uint8_t> contents);

}  // namespace kivoui::rendering::gpu
