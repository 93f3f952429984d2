/*
 * Builds the two callbacks through which glyph rasterisation reaches one font cache. Both capture
 * the cache by reference, so it must outlive the returned services and their copies.
 */
#include "rendering/raster_services.h"

namespace kivoui::rendering {

GlyphRasterServices raster_services(fonts::Cache& cache) {
  GlyphRasterServices services;
  // The whole key goes through, whereas `rasterize` below unpacks it.
  services.raster_bounds = [&cache](const fonts::GlyphKey& key, float scale, std::uint8_t mode) {
    return cache.raster_bounds(key, scale, mode);
  };
  services.rasterize = [&cache](const fonts::GlyphKey& key, float scale, std::uint8_t variant, std::uint8_t mode,
                                std::uint8_t format) {
    return cache.backend().rasterize(key.font_id, key.font_size, key.glyph_id, scale, variant, mode, format);
  };
  return services;
}

}  // namespace kivoui::rendering
