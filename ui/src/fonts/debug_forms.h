// Fixed debug forms of the font and glyph values written into log messages.
#pragma once

#include <string>

#include "fonts/types.h"
#include "scene/primitives.h"

namespace kivoui::fonts {

// "Glyph { glyph_key: GlyphKey { ... }, position: Vec2 { x: 1.0, y: 2.0 }, fade: None, color: ... }".
std::string debug_glyph(const scene::Glyph& glyph);

}  // namespace kivoui::fonts
