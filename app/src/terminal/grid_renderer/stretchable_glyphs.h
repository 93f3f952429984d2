// Block elements, box-drawing lines and powerline separators are drawn to fill their cell exactly
// instead of taken from the font, whose glyphs rarely meet the neighbouring cells: block elements
// and lines as rects cut at whole device pixels, separators as bundled SVG shapes rasterised at
// device pixels and tinted.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>

#include "core/geometry.h"
#include "scene/primitives.h"
#include "scene/scene.h"
#include "terminal/grid_renderer/cell_colors.h"

namespace kivo::terminal::grid_renderer {

// Low byte the kind, high byte a parameter.
using StretchableClass = std::uint16_t;
inline constexpr StretchableClass not_stretchable = 25;

StretchableClass stretchable_glyph_class(char32_t c);

struct StretchableGlyph {
  kivoui::Rect rect;
  Rgba color;
  StretchableClass glyph_class = not_stretchable;
};

// Rasterised separator shapes by (shape, device width, device height); the shapes are white so
// that the icon pipeline tints them. Lives as long as its owner wants to keep the bitmaps.
class ShapeBitmaps {
 public:
  kivoui::scene::SharedBitmap get(std::string_view asset, std::uint32_t width, std::uint32_t height);

 private:
  std::map<std::tuple<std::string_view, std::uint32_t, std::uint32_t>, kivoui::scene::SharedBitmap> bitmaps_;
};

void draw_stretchable_glyph(const StretchableGlyph& glyph, kivoui::scene::Scene& scene, ShapeBitmaps& shapes);

}  // namespace kivo::terminal::grid_renderer
