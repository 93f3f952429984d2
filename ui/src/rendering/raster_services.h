// The glyph rasterisation services a window hands the renderer: raster bounds through the font
// cache's memo table, bitmaps straight from the font backend (the glyph cache keeps them).
#pragma once

#include "fonts/cache.h"
#include "rendering/glyph_cache.h"

namespace kivoui::rendering {

GlyphRasterServices raster_services(fonts::Cache& cache);

}  // namespace kivoui::rendering
