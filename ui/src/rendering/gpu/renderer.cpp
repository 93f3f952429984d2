#include "rendering/gpu/renderer.h"

#include <cmath>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "fatal.h"

namespace kivoui::rendering::gpu {

namespace {

std::uint32_t round_to_u32(float v) { return to_pixels(std::round(v)); }

template <typename T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& v) {
  return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// The result of an error scope; our layer resolves scopes at once, so "not ready" cannot happen.
std::optional<GpuError> pop_ready(Device& device) { return device.pop_error_scope(); }

struct UploadedFrame {
  FrameData data;
  std::shared_ptr<Buffer> rects, glyphs, images;
};

template <typename T>
std::span<const std::uint8_t> bytes_of_one(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof(T)};
}

// A pass over the whole target, cleared, with the viewport uniforms and the unit quad bound.
RenderPass begin_pass(RendererResources& resources, const SurfaceTexture& target) {
  RenderPass pass(target, {0, 0, 0, 0});
  const std::array<float, 4> uniforms{static_cast<float>(target.width), static_cast<float>(target.height), 0, 0};
  resources.device->write_buffer(*resources.uniforms_buffer, 0, bytes_of_one(uniforms));
  pass.set_uniforms(*resources.uniforms_buffer);
  pass.set_quad(*resources.quad_vertex_buffer, *resources.quad_index_buffer);
  return pass;
}

void draw_frame(const UploadedFrame& frame, const scene::Scene& scene, Renderers& renderers,
                RendererResources& resources, const SurfaceTexture& target) {
  RenderPass pass = begin_pass(resources, target);

  const float vw = static_cast<float>(target.width), vh = static_cast<float>(target.height);
  const Scissor full{0, 0, round_to_u32(vw), round_to_u32(vh)};
  for (const LayerData& layer : frame.data.layers) {
    if (layer.layer->clip) {
      auto scissor = layer_scissor(*layer.layer->clip, scene.scale_factor(), vw, vh);
      if (!scissor) continue;
      pass.set_scissor(scissor->x, scissor->y, scissor->width, scissor->height);
    } else if (full.width != 0 && full.height != 0) {
      pass.set_scissor(0, 0, full.width, full.height);
    }
    if (layer.rects && frame.rects) {
      // Runs of consecutive flat or styled rects, in order, so that overlapping rects keep theirs.
      const auto& rects = frame.data.rects;
      const std::uint32_t end = layer.rects->first + layer.rects->count;
      for (std::uint32_t first = layer.rects->first, next = first; first < end; first = next) {
        const bool plain = is_plain(rects[first]);
        while (next < end && is_plain(rects[next]) == plain) ++next;
        pass.set_pipeline(plain ? *renderers.plain_rect_pipeline : *renderers.rect_pipeline);
        pass.set_instance_buffer(*frame.rects);
        pass.draw_quads(first, next - first);
      }
    }
    if (layer.images) draw_images(renderers.image, pass, *layer.images, frame.images.get());
    if (layer.glyphs) draw_glyphs(renderers.glyph, pass, *layer.glyphs, frame.glyphs.get());
  }
  pass.end();
  renderers.image.textures.end_frame();
}

}  // namespace

std::optional<Scissor> layer_scissor(const Rect& clip, float s, float vw, float vh) {
  const Vec2 min = clip.min * s, max = clip.max * s;
  if (!(min.x < vw && min.y < vh && max.x > 0 && max.y > 0)) return std::nullopt;
  const Vec2 lo = min.max({0, 0});
  const Vec2 hi = max.min({vw, vh});
  const std::uint32_t width = round_to_u32(hi.x - lo.x), height = round_to_u32(hi.y - lo.y);
  if (width == 0 || height == 0) return std::nullopt;
  return Scissor{round_to_u32(lo.x), round_to_u32(lo.y), width, height};
}

FrameData build_frame_data(const scene::Scene& scene, Renderers& renderers, Device& device,
                           const GlyphRasterServices& services) {
  renderers.glyph.cache.set_mode(scene.scene_options()[glyph_rendering_mode_option]);
  FrameData frame;
  const float s = scene.scale_factor();
  for (const auto* list : {&scene.layers(), &scene.overlay_layers()}) {
    for (const scene::Layer& layer : *list) {
      LayerData data;
      data.layer = &layer;
      data.rects = rect_layer_data(layer, s, frame.rects);
      data.glyphs = glyph_layer_data(renderers.glyph, layer, s, device, services, frame.glyphs);
      data.images = image_layer_data(renderers.image, layer, s, device, frame.images);
      frame.layers.push_back(std::move(data));
    }
  }
  return frame;
}

void warm_up_pipelines(Renderers& renderers, RendererResources& resources, WarmUp stage) {
  Device& device = *resources.device;
  if (!device.make_current()) return;
  auto target = acquire_frame_texture(resources);
  if (!target) return;
  device.push_error_scope();
  // One instance of nothing each: no pixel changes, but every pipeline is drawn with the state
  // a frame draws it with, textures and samplers included.
  const RectInstance rect{};
  const GlyphInstance glyph{};
  const ImageInstance image{};
  struct Draw {
    const RenderPipeline* pipeline;
    std::span<const std::uint8_t> instance;
    bool textured;
  };
  const std::vector<Draw> draws =
      stage == WarmUp::BeforeFirstFrame
          ? std::vector<Draw>{{renderers.rect_pipeline.get(), bytes_of_one(rect), false},
                              {renderers.plain_rect_pipeline.get(), bytes_of_one(rect), false},
                              {renderers.glyph.pipeline.get(), bytes_of_one(glyph), true}}
          : std::vector<Draw>{{renderers.image.pipeline.get(), bytes_of_one(image), true}};
  std::vector<std::shared_ptr<Buffer>> instances;
  for (const auto& draw : draws) {
    auto buffer = create_buffer_init(device, "Warm-up instance", draw.instance);
    if (!buffer) break;
    instances.push_back(std::move(*buffer));
  }
  if (instances.size() == draws.size()) {
    // The first glyph atlas, which the first frame needs anyway, serves as the texture of the
    // textured pipelines: the image pipeline samples the same format through the same kind of sampler.
    const TextureBindGroup& atlas = renderers.glyph.cache.atlas(0, device);
    RenderPass pass = begin_pass(resources, *target);
    for (std::size_t i = 0; i < draws.size(); ++i) {
      pass.set_pipeline(*draws[i].pipeline);
      pass.set_instance_buffer(*instances[i]);
      if (draws[i].textured) pass.set_texture(atlas);
      pass.draw_quads(0, 1);
    }
    pass.end();
    device.submit();
  }
  // An error here only leaves the compiling to the first frame that draws the pipeline.
  (void)device.pop_error_scope();
  resources.surface->discard(*target);
}

std::optional<RenderError> render(Renderers& renderers, const scene::Scene& scene, RendererResources& resources,
                                  const GlyphRasterServices& services, float window_width, float window_height,
                                  std::function<void()> pre_present) {
  if (window_width == 0.0f && window_height == 0.0f) return std::nullopt;
  Device& device = *resources.device;
  if (!device.make_current()) return RenderError{RenderError::DeviceLost{}};

  device.push_error_scope();
  UploadedFrame frame;
  frame.data = build_frame_data(scene, renderers, device, services);
  auto buffer_or_none = [&](std::string_view label, std::span<const std::uint8_t> bytes) -> std::shared_ptr<Buffer> {
    auto buffer = create_buffer_init(device, label, bytes);
    return buffer ? *buffer : nullptr;
  };
  frame.rects = buffer_or_none("Rect instance buffer", bytes_of(frame.data.rects));
  frame.glyphs = buffer_or_none("Glyph instance buffer", bytes_of(frame.data.glyphs));
  frame.images = buffer_or_none("Image instance buffer", bytes_of(frame.data.images));
  if (auto error = pop_ready(device)) {
    renderers.image.textures.end_frame();
    return classify(std::move(*error));
  }

  auto texture = acquire_frame_texture(resources);
  if (!texture) {
    renderers.image.textures.end_frame();
    return RenderError{std::move(texture.error())};
  }

  device.push_error_scope();
  draw_frame(frame, scene, renderers, resources, *texture);
  device.submit();
  auto draw_error = pop_ready(device);

  if (draw_error) {
    resources.surface->discard(*texture);
    return classify(std::move(*draw_error));
  }
  // Only a frame that goes out runs the hook.
  if (pre_present) std::exchange(pre_present, {})();

  device.push_error_scope();
  resources.surface->present(device, *texture);
  if (auto error = pop_ready(device)) return classify(std::move(*error));
  return std::nullopt;
}

}  // namespace kivoui::rendering::gpu
