// Drawing one frame of a window: the only place a scene becomes GPU work.
//
// `render` builds per-layer instance data, uploads it, acquires the surface texture, records one
// render pass (layers in order; within a layer rects, then images and icons, then glyphs), submits
// and presents. Every group of GPU calls runs in a validation scope, so failures come back as a
// `RenderError`. UI thread only.
#pragma once

#include <functional>
#include <optional>

#include "rendering/gpu/glyph_renderer.h"
#include "rendering/gpu/image_renderer.h"
#include "rendering/gpu/pipelines.h"
#include "rendering/gpu/rect_renderer.h"
#include "rendering/gpu/resources.h"
#include "scene/scene.h"

namespace kivoui::rendering::gpu {

// Which scene option byte carries the glyph rendering mode.
inline constexpr std::size_t glyph_rendering_mode_option = 0;

struct LayerData {
  std::optional<InstanceRange> rects;
  std::optional<std::vector<GlyphBatch>> glyphs;
  std::optional<ImageLayerData> images;
  const scene::Layer* layer = nullptr;
};

// The instance data of one scene, before anything is uploaded.
struct FrameData {
  std::vector<LayerData> layers;
  std::vector<RectInstance> rects;
  std::vector<GlyphInstance> glyphs;
  std::vector<ImageInstance> images;
};

FrameData build_frame_data(const scene::Scene& scene, Renderers& renderers, Device& device,
                           const GlyphRasterServices& services);

// The scissor of a layer in device pixels, or none when nothing of it can show.
struct Scissor {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(const Scissor&, const Scissor&) = default;
};
std::optional<Scissor> layer_scissor(const Rect& clip, float scale, float viewport_width, float viewport_height);

// Drivers that compile a pipeline's machine code at its first draw (llvmpipe) would do it in the
// first frame, after the scene is built: drawing each pipeline once, presenting nothing, does it
// before, so the first scene is built later and holds what arrived meanwhile. A first frame
// rarely shows an image, so the image pipeline waits until that frame is presented: compiling
// it before would delay the window by its compile.
enum class WarmUp { BeforeFirstFrame, AfterFirstFrame };
void warm_up_pipelines(Renderers& renderers, RendererResources& resources, WarmUp stage);

// Draws and presents one frame. `pre_present` runs after the frame is drawn and before it is
// presented, only when it is presented.
std::optional<RenderError> render(Renderers& renderers, const scene::Scene& scene, RendererResources& resources,
                                  const GlyphRasterServices& services, float window_width, float window_height,
                                  std::function<void()> pre_present = {});

}  // namespace kivoui::rendering::gpu
