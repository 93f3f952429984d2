// Shared set-up of the rendering benchmarks: an off-screen renderer and loaded fonts.
#pragma once

#include <memory>

#include "assets/bundled_files.h"
#include "fonts/cache.h"
#include "rendering/gpu/gl/egl.h"
#include "rendering/gpu/pipelines.h"
#include "rendering/gpu/renderer.h"
#include "rendering/raster_services.h"

namespace kivo_bench {

// Holds what is needed to draw without a window. Members are destroyed in reverse order, so the
// pipelines in `renderers` go before the resources they were created from; keep that order when
// adding fields.
struct OffscreenRenderer {
  std::shared_ptr<kivoui::rendering::gpu::OffscreenSurface> surface;
  std::unique_ptr<kivoui::rendering::gpu::RendererResources> resources;
  std::unique_ptr<kivoui::rendering::gpu::Renderers> renderers;

  // Returns null when the resources cannot be created, which callers turn into a skipped
  // benchmark. The surface is shared between this struct and the resource inputs.
  static std::unique_ptr<OffscreenRenderer> open(float width, float height) {
    using namespace kivoui::rendering::gpu;
    auto r = std::make_unique<OffscreenRenderer>();
    r->surface = std::make_shared<OffscreenSurface>();
    RendererResourcesInputs inputs;
    inputs.instance = shared_instance();
    inputs.surface = r->surface;
    inputs.enabled_backends = Backends::all();
    inputs.width = width;
    inputs.height = height;
    auto resources = create_renderer_resources(std::move(inputs));
    if (!resources) return nullptr;
    r->resources = std::move(*resources);
    r->renderers = std::make_unique<Renderers>(create_pipelines(*r->resources, initial_glyph_rendering_mode));
    return r;
  }
};

// The cache lives on the heap, so moving this struct out of `load` leaves the cache at the same
// address. `hack` is an id given out by this cache and means nothing to another.
struct BenchFonts {
  std::unique_ptr<kivoui::fonts::Cache> cache;
  kivoui::fonts::FamilyId hack = 0;

  static BenchFonts load() {
    BenchFonts f;
    f.cache = std::make_unique<kivoui::fonts::Cache>(std::make_unique<kivoui::fonts::FontBackend>());
    auto bytes = kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf");
    // Copies the bundled bytes into a shared buffer, because the font backend takes the data by
    // shared pointer. The bundled file must exist and load, as both results are dereferenced
    // directly.
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
    f.hack = *f.cache->backend().load_family_from_bytes("Hack", {shared});
    return f;
  }
};

}  // namespace kivo_bench
