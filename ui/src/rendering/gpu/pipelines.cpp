#include "rendering/gpu/pipelines.h"

#include <cstddef>

#include "fatal.h"
#include "log.h"
#include "rendering/gpu/instances.h"
#include "rendering/gpu/shaders.h"

namespace kivoui::rendering::gpu {

namespace {

using Kind = VertexAttribute::Kind;

PipelineDescriptor rect_descriptor() {
  return {"Rect render pipeline",
          shaders::rect_vertex,
          shaders::rect_fragment,
          sizeof(RectInstance),
          {{1, Kind::Float, 4, offsetof(RectInstance, bounds)},
           {2, Kind::Float, 2, offsetof(RectInstance, background_start)},
           {3, Kind::Float, 4, offsetof(RectInstance, background_start_color)},
           {4, Kind::Float, 2, offsetof(RectInstance, background_end)},
           {5, Kind::Float, 4, offsetof(RectInstance, background_end_color)},
           {6, Kind::Float, 4, offsetof(RectInstance, border_width)},
           {7, Kind::Float, 2, offsetof(RectInstance, border_start)},
           {8, Kind::Float, 4, offsetof(RectInstance, border_start_color)},
           {9, Kind::Float, 2, offsetof(RectInstance, border_end)},
           {10, Kind::Float, 4, offsetof(RectInstance, border_end_color)},
           {11, Kind::Float, 4, offsetof(RectInstance, corner_radius)},
           {12, Kind::Float, 2, offsetof(RectInstance, drop_shadow_data)},
           {13, Kind::Float, 3, offsetof(RectInstance, dashed_border_data)}}};
}

PipelineDescriptor plain_rect_descriptor() {
  return {"Plain rect render pipeline",
          shaders::plain_rect_vertex,
          shaders::plain_rect_fragment,
          sizeof(RectInstance),
          {{1, Kind::Float, 4, offsetof(RectInstance, bounds)},
           {3, Kind::Float, 4, offsetof(RectInstance, background_start_color)}}};
}

PipelineDescriptor glyph_descriptor() {
  return {"Glyph Render pipeline",
          shaders::glyph_vertex,
          shaders::glyph_fragment,
          sizeof(GlyphInstance),
          {{1, Kind::Float, 4, offsetof(GlyphInstance, bounds)},
           {2, Kind::Float, 4, offsetof(GlyphInstance, uv_bounds)},
           {3, Kind::Float, 1, offsetof(GlyphInstance, fade_start)},
           {4, Kind::Float, 1, offsetof(GlyphInstance, fade_end)},
           {5, Kind::Float, 4, offsetof(GlyphInstance, color)},
           {6, Kind::Sint, 1, offsetof(GlyphInstance, is_emoji)}}};
}

PipelineDescriptor image_descriptor() {
  return {"Image render pipeline",
          shaders::image_vertex,
          shaders::image_fragment,
          sizeof(ImageInstance),
          {{1, Kind::Float, 4, offsetof(ImageInstance, bounds)},
           {2, Kind::Float, 4, offsetof(ImageInstance, color)},
           {3, Kind::Uint, 1, offsetof(ImageInstance, is_icon)},
           {4, Kind::Float, 4, offsetof(ImageInstance, corner_radius)}}};
}

}  // namespace

Renderers create_pipelines(RendererResources& resources, std::uint8_t glyph_rendering_mode) {
  Device& device = *resources.device;
  device.make_current();
  auto rect = device.create_render_pipeline(rect_descriptor());
  auto plain_rect = device.create_render_pipeline(plain_rect_descriptor());
  auto glyph = device.create_render_pipeline(glyph_descriptor());
  auto glyph_sampler = device.create_linear_clamp_sampler();
  auto image = device.create_render_pipeline(image_descriptor());
  auto image_sampler = device.create_linear_clamp_sampler();
  return Renderers{GlyphRendererState{std::move(glyph), GlyphCache(std::move(glyph_sampler), glyph_rendering_mode)},
                   ImageRendererState{std::move(image), TextureCache(std::move(image_sampler))}, std::move(rect),
                   std::move(plain_rect)};
}

void compile_pipelines_ahead(Device& device) {
  device.make_current();
  for (const PipelineDescriptor& d : {rect_descriptor(), plain_rect_descriptor(), glyph_descriptor(), image_descriptor()})
    (void)device.create_render_pipeline(d);
}

std::expected<std::shared_ptr<Buffer>, RenderError> create_buffer_init(Device& device, std::string_view label,
                                                                       std::span<const std::uint8_t> contents) {
  device.push_error_scope();
  const std::uint64_t size = contents.empty() ? 0 : std::max<std::uint64_t>(4, (contents.size() + 3) / 4 * 4);
  auto buffer = device.create_buffer(contents, size);
  if (auto error = device.pop_error_scope()) {
    RenderError classified = classify(std::move(*error));
    kivo::log::get("kivoui::rendering::gpu::util")
        ->warn("Unable to create GPU buffer \"{}\": {}", label, classified.display());
    return std::unexpected(std::move(classified));
  }
  return buffer;
}

}  // namespace kivoui::rendering::gpu
